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
// that waits long for it goes on too, rather than hang, and says so.
class Lock
{
public:
    static constexpr int WaitMs = 10'000;

    explicit Lock(QString *waited = nullptr) : m_file(SettingsStore::Platform::counterLockPath())
    {
        QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
        m_file.setStaleLockTime(0); // only a dead holder's lock is stale
        if (m_file.tryLock(WaitMs) || m_file.error() != QLockFile::LockFailedError || !waited)
            return;
        qint64 pid = 0;
        QString host, program;
        m_file.getLockInfo(&pid, &host, &program);
        *waited = QStringLiteral("另一个程序（%1，进程 %2）占着截图编号的锁（%3）超过 %4 秒：这次没有再等它，照样取了编号；"
                                 "编号也许和那边的相同，但已有的文件不会被覆盖。")
                      .arg(program.isEmpty() ? QStringLiteral("?") : program)
                      .arg(pid)
                      .arg(QDir::toNativeSeparators(m_file.fileName()))
                      .arg(WaitMs / 1000);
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

std::optional<std::int32_t> take(std::int32_t held, QString &unstored, QString *waited)
{
    const Lock lock(waited);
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
