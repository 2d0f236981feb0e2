#include "tests/support/testsupport.h"

#include <QFile>
#include <QSettings>

#include <filesystem>

#include <unistd.h>

void TestHome::isolateStore()
{
}

void TestHome::restoreStore()
{
}

bool TestHome::storeExists() const
{
    return QFile::exists(configFile());
}

void TestHome::mirrorConfig() const
{
}

std::unique_ptr<QSettings> TestHome::openStore() const
{
    return std::make_unique<QSettings>(configFile(), QSettings::IniFormat);
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

bool setAge(const QString &path, std::chrono::seconds age)
{
    // Not through QFile, which cannot open a folder to set its time.
    std::error_code error;
    std::filesystem::last_write_time(std::filesystem::path(path.toStdU16String()), std::filesystem::file_time_type::clock::now() - age, error);
    return !error;
}
