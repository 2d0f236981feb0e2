/*
 * Copies the stored capture settings into members at construction; setCounter() then changes only
 * this object's copy, not the store.
 */
#include "capture/session/capturetarget.h"

#include "settings/capturecounter.h"
#include "settings/settingsstore.h"

#include <QDir>

StoredCaptureTarget::StoredCaptureTarget()
{
    SettingsStore::ensureExists();
    const auto path = SettingsStore::read(SettingsStore::SnapPath);
    // Only an absent value falls back to the current folder; a stored empty path stays empty.
    m_folder = path ? QDir::fromNativeSeparators(*path) : QDir::currentPath();
    m_baseName = SettingsStore::read(SettingsStore::SnapName).value_or(QStringLiteral("kxshot"));
    const auto jishu = SettingsStore::read(SettingsStore::Jishu);
    m_counter = jishu ? CaptureCounter::fromText(*jishu) : 0;
    m_format = SaveFormat::stored();
}
