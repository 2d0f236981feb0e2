#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLockFile;

// The private working folder of one capture. It carries a lock that its copy of the
// program holds for as long as the folder exists, so that another copy can tell a
// folder in use from one that a killed copy left behind.
class WorkFolder
{
public:
    static constexpr auto NamePrefix = "capture-";
    static constexpr auto LockName = "lock";
    // A folder without a lock may be one that another copy has only just made.
    static constexpr std::chrono::seconds UnlockedGrace{60};

    // Makes `base`, where working folders are made, when it is missing. One that is this
    // program's own (not a shared temporary folder) is made, or made again, owner-only.
    static bool prepareBase(const QString &base, bool own);

    // A fresh owner-only folder "capture-XXXXXX" in `base`, opened as `baseFd`
    // (Platform::openPrivateBase), already locked; nothing when it cannot be made or locked.
    static std::unique_ptr<WorkFolder> create(const QString &base, int baseFd);

    // Removes the folder; its lock goes last.
    ~WorkFolder();

    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    QString path() const { return m_path; }
    QString filePath(const QString &name) const;
    // The same file reached through the folder as it was made and opened.
    QString openedFilePath(const QString &name) const;

    // Removes, under each base, the working folders no running copy uses: those whose
    // lock is stale (its process is gone), and those without a lock that are older than
    // the grace and hold nothing but `captureFiles`. Gives the folders removed.
    static QStringList removeLeftovers(const QStringList &bases, const QStringList &captureFiles);

private:
    WorkFolder(const QString &path, int fd, std::unique_ptr<QLockFile> lock);

    QString m_path;
    int m_fd;
    std::unique_ptr<QLockFile> m_lock;
};
