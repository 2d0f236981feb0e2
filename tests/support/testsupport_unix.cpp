/*
 * The Unix side of the test helpers: the settings store is an ini file inside the test home, so
 * isolating, restoring and mirroring it take no work here. The permission and process helpers read
 * Linux's /proc. A refused-access test asks bypassesPermissions() first and, when that is true,
 * has rerunWithoutPermissionBypass() repeat it in a child, where the same question must come out
 * false.
 */
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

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

bool bypassesPermissions()
{
    // CAP_DAC_OVERRIDE (1) or CAP_DAC_READ_SEARCH (2) in the effective set.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return ::geteuid() == 0;
    // Ends on an empty read, as a blank line would still hold its newline. The mask 0x6 is bits 1
    // and 2: a CapEff of 4 gives true, 1 gives false.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) & 0x6) != 0;
    return ::geteuid() == 0;
}

bool rerunWithoutPermissionBypass()
{
    // The same test function and row, in a copy of this program that root starts without the
    // two capabilities: permissions then hold for it as for any user.
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag())
        function += QLatin1Char(':') + QString::fromLocal8Bit(tag);
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"), {"--bounding-set", "-dac_override,-dac_read_search", "--",
                                           QCoreApplication::applicationFilePath(), function});
    const bool finished = child.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    // The row is cut off, "f:row" giving "f", because the PASS line reads "Class::f(row)".
    const QRegularExpression ran(QStringLiteral("^PASS   : \\w+::%1\\(").arg(QRegularExpression::escape(function.section(':', 0, 0))),
                                 QRegularExpression::MultilineOption);
    // A skipped test also exits with 0, hence the totals; the leading blank keeps "10 failed" from
    // matching.
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && ran.match(output).hasMatch() && output.contains(QStringLiteral(" 0 failed, 0 skipped"));
    if (!passed)
        qWarning("%s without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH (%s):\n%s", qPrintable(function),
                 qPrintable(child.errorString()), qPrintable(output));
    return passed;
}

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program's name may itself hold ")": in "12 (a) b) Z 1" the last one is at 8, so the
    // state is at 10.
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

bool loaderListsDevicesHere()
{
    return true;
}
