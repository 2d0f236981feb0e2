#include "settings/counterlease.h"

#include "common/kestrixerror.h"
#include "settings/capturecounter.h"
#include "settings/settingsstore.h"
#include "settings/settingsstore_p.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

namespace CounterLease {

namespace {

// Held for one read and one write. A copy that cannot create the lock (a read-only
// configuration folder) goes on without it: its write fails and is told anyway. One
// that waits long for it goes on too, rather than hang.
class Lock
{
public:
    Lock() : m_file(SettingsStore::Platform::counterLockPath())
    {
        QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
        m_file.setStaleLockTime(0); // only a dead holder's lock is stale
        m_file.tryLock(10'000);
    }

private:
    QLockFile m_file;
};

std::optional<std::int32_t> stored()
{
    try {
        if (const auto text = SettingsStore::read(SettingsStore::Jishu))
            return CaptureCounter::fromText(*text);
    } catch (const KestrixError &) {
    }
    return std::nullopt;
}

void store(std::int32_t number, QString &unstored)
{
    try {
        SettingsStore::write(SettingsStore::Jishu, CaptureCounter::toText(number));
        unstored.clear();
    } catch (const KestrixError &error) {
        unstored = error.message();
    }
}

} // namespace

std::optional<std::int32_t> take(std::int32_t held, QString &unstored)
{
    const Lock lock;
    const auto next = CaptureCounter::next(std::max(held, stored().value_or(held)));
    if (next)
        store(*next, unstored);
    return next;
}

void raiseTo(std::int32_t number, QString &unstored)
{
    const Lock lock;
    if (const auto now = stored(); now && *now >= number)
        return;
    store(number, unstored);
}

void restart()
{
    const Lock lock;
    SettingsStore::write(SettingsStore::Jishu, CaptureCounter::toText(0));
}

} // namespace CounterLease
