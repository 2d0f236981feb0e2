#include "capture/loader/processgroup.h"

#include <QProcess>

#include <windows.h>

namespace Platform {

namespace {

// The job object of one child. The child starts suspended and runs only once it is
// in the job, so nothing it starts can escape; closing the job's last handle
// (Kestrix ending in any way) ends them all.
class ProcessJob : public QObject
{
public:
    explicit ProcessJob(QProcess &process) : QObject(&process) { setObjectName(Name); }
    static constexpr auto Name = "kestrix-process-job";
    ~ProcessJob() override { close(); }

    PROCESS_INFORMATION *info = nullptr; // QProcess's own, valid while the child runs

    void attach()
    {
        close();
        if (!info)
            return; // started without the modifier: nothing was made suspended
        m_job = ::CreateJobObjectW(nullptr, nullptr);
        if (m_job) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
            if (!::AssignProcessToJobObject(m_job, info->hProcess))
                close(); // still run it; ending it then ends the child alone
        }
        ::ResumeThread(info->hThread);
    }

    void terminate()
    {
        if (m_job)
            ::TerminateJobObject(m_job, 1);
    }

private:
    void close()
    {
        if (m_job)
            ::CloseHandle(m_job);
        m_job = nullptr;
    }

    HANDLE m_job = nullptr;
};

} // namespace

void startInOwnGroup(QProcess &process)
{
    auto *job = new ProcessJob(process);
    process.setCreateProcessArgumentsModifier([job](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED;
        job->info = args->processInformation;
    });
    // Emitted from within start(), right after the child was created.
    QObject::connect(&process, &QProcess::started, job, &ProcessJob::attach);
}

void startGuarded(QProcess &process, const QString &program, int, const QStringList &arguments)
{
    process.start(program, arguments);
}

bool programFailedToStart(QProcess &)
{
    return false; // CreateProcess itself tells it
}

void killGroup(QProcess &process)
{
    // Found by name: the class has no meta-object of its own to cast by.
    if (auto *job = process.findChild<QObject *>(QLatin1String(ProcessJob::Name), Qt::FindDirectChildrenOnly))
        static_cast<ProcessJob *>(job)->terminate();
    process.kill();
}

} // namespace Platform
