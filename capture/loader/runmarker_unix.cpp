#include "capture/loader/runmarker.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The environment of each of this user's processes but this one, by /proc.
template <typename Call>
void forEachEnvironment(Call call)
{
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLong(&number));
        if (!number || entry.toLatin1() == self)
            continue;
        const QByteArray dir = "/proc/" + entry.toLatin1();
        struct stat info;
        if (::stat(dir.constData(), &info) != 0 || info.st_uid != ::geteuid())
            continue;
        QFile environ(QString::fromLatin1(dir + "/environ"));
        if (environ.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            call(pid, environ.readAll());
    }
}

} // namespace

int RunMarker::endMarked() const
{
    int ended = 0;
    // Killed, a marked process cannot start another; one started during a pass is found
    // in the next.
    for (int pass = 0; pass < 3; ++pass) {
        int found = 0;
        forEachEnvironment([&](pid_t pid, const QByteArray &environment) {
            const qsizetype at = environment.indexOf(m_entry);
            const qsizetype end = at + m_entry.size();
            if (at >= 0 && (at == 0 || environment[at - 1] == '\0') && (end == environment.size() || environment[end] == '\0')
                && ::kill(pid, SIGKILL) == 0)
                ++found;
        });
        ended += found;
        if (found == 0)
            break;
    }
    return ended;
}
