#include "savetarget.h"

#include "settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace SaveTarget {

void storeFolder(const QString &currentFolder)
{
    SettingsStore::write(SettingsStore::SnapPath, QDir::toNativeSeparators(currentFolder));
}

void storeName(const QString &text, std::int32_t &counter)
{
    SettingsStore::write(SettingsStore::SnapName, text);
    counter = 0;
}

QString desktopFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return QString();
    return QDir::cleanPath(path);
}

} // namespace SaveTarget
