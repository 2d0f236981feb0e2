#include "capture/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "common/loaderresource.h"

#include <io.h>
#include <malloc.h>
#include <string>
#include <wchar.h>
#include <windows.h>

namespace Platform {

RenameResult renameNoReplace(const QString &from, const QString &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
    const std::wstring src = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring dst = QDir::toNativeSeparators(to).toStdWString();
    if (::MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_WRITE_THROUGH))
        return RenameResult::Done;
    const DWORD error = ::GetLastError();
    return (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? RenameResult::Taken
                                                                          : RenameResult::Failed;
}

bool flushToDisk(QFileDevice &file)
{
    return file.flush() && ::FlushFileBuffers(HANDLE(_get_osfhandle(file.handle())));
}

bool allowsPrograms(const QString &)
{
    return true;
}

bool isOwnFolder(const QString &path)
{
    // The temporary and cache folders here are the user's own.
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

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

void killGroup(QProcess &process)
{
    // Found by name: the class has no meta-object of its own to cast by.
    if (auto *job = process.findChild<QObject *>(QLatin1String(ProcessJob::Name), Qt::FindDirectChildrenOnly))
        static_cast<ProcessJob *>(job)->terminate();
    process.kill();
}

bool giveNewFilePermissions(QFileDevice &)
{
    return true; // the folder's inherited access rights apply already
}

bool argumentArrivesIntact(const QString &text)
{
    return arrivesIntactIn(::GetACP(), text);
}

bool arrivesIntactIn(unsigned codePage, const QString &text)
{
    const std::wstring wide = text.toStdWString();
    if (wide.empty())
        return true;
    // UTF-8 (Windows's "use Unicode UTF-8" option) holds every character; Windows takes no
    // best-fit flag or lost-character report for it, only a check of the UTF-16 itself.
    if (codePage == CP_UTF8)
        return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), int(wide.size()), nullptr, 0,
                                     nullptr, nullptr) > 0;
    BOOL lost = FALSE;
    const int size = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr, 0,
                                           nullptr, &lost);
    return size > 0 && !lost;
}

void prepareRuntimeFolder()
{
}

bool loaderListsDevices()
{
    return false;
}

namespace {

// The console companion kestrix.com carries no loader of its own: it runs the one in the
// kestrix.exe beside it, so that the loader kestrix-embed or the installer put there
// serves both. Loaded as data once, and kept for the life of the process.
HMODULE companionModule()
{
    static const HMODULE module = [] {
        std::wstring self(MAX_PATH, L'\0');
        DWORD n = 0;
        while ((n = ::GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()))) == self.size())
            self.resize(self.size() * 2);
        self.resize(n);
        const std::size_t dot = self.find_last_of(L'.');
        if (dot == std::wstring::npos || ::_wcsicmp(self.c_str() + dot, L".com") != 0)
            return HMODULE(nullptr);
        const std::wstring exe = self.substr(0, dot) + L".exe";
        return ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }();
    return module;
}

} // namespace

QByteArray embeddedLoader()
{
    // The resource lives as long as the module that holds it: no copy is needed.
    std::string_view bytes = LoaderResource::in(::GetModuleHandleW(nullptr));
    if (bytes.empty())
        if (const HMODULE exe = companionModule())
            bytes = LoaderResource::in(exe);
    return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
}

void releaseFreeMemory()
{
    _heapmin();
}

} // namespace Platform
