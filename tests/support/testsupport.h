#pragma once

#include "app/FormMain.h"
#include "app/previewimage.h"
#include "app/reports.h"
#include "app/savedpathlabel.h"
#include "capture/image/rgbimage.h"
#include "capture/session/capturesession.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A home of its own for each test: configuration, cache and desktop folders in a
// fresh temporary folder, so the real settings file and working folders are used.
class QSettings;

class TestHome
{
public:
    TestHome();
    ~TestHome();

    QString path() const { return m_dir.path(); }
    QString configFile() const;             // kestrix.conf
    bool storeExists() const;               // the file, or the registry key on Windows
    QString workBase() const;               // where capture folders are made
    QStringList workFoldersLeft() const;    // capture folders still there
    QString makeFolder(const QString &relative) const; // a folder under the home
    QString makeSaveFolder(const QString &relative) const; // ... stored as "snappath"

    // Writes kestrix.conf as text, replacing it; on Windows its values go into the
    // registry key instead.
    void writeConfig(const QByteArray &content) const;
    QString configValue(const QString &key) const; // as stored, "" when absent
    bool hasConfigValue(const QString &key) const;

private:
    // Where the store is not a file of the home (the registry on Windows): testsupport_unix.cpp
    // or testsupport_win.cpp.
    void isolateStore();
    void restoreStore();
    void mirrorConfig() const; // the file's values into the store
    std::unique_ptr<QSettings> openStore() const;

    QTemporaryDir m_dir;
    QString m_oldCwd;
    // Windows: the profile's registry values a test may change, put back at the end.
    std::vector<std::function<void()>> m_restoreProfile;
};

// The next of the answers given to a password prompt, taken from the list; Cancel once
// there are none.
PasswordAnswer nextAnswer(QList<PasswordAnswer> &answers);

// Takes every report instead of a modal dialog, and answers the password and device
// dialogs: with the answers given, in turn, then with Cancel.
class ReportRecorder
{
public:
    ReportRecorder();
    ~ReportRecorder();

    // A typed password, std::nullopt for Cancel, or PasswordAnswer::withoutPassword().
    void answerPasswords(const QList<PasswordAnswer> &answers) { m_answers = answers; }
    const QList<PasswordRequest> &passwordRequests() const { return m_passwordRequests; }
    // Called at each request, before it is answered.
    void onPasswordAsked(std::function<void(const PasswordRequest &)> call) { m_onAsk = std::move(call); }

    // Called at each report, as the dialog would be shown.
    void onReport(std::function<void(const Reports::Report &)> call) { m_onReport = std::move(call); }

    // The device dialog, likewise: each answer a PIN, nothing for Cancel; Cancel after them.
    void answerDevices(const QList<std::optional<QString>> &answers) { m_deviceAnswers = answers; }
    const QList<DeviceRequest> &deviceRequests() const { return m_deviceRequests; }

    const QList<Reports::Report> &all() const { return m_reports; }
    bool empty() const { return m_reports.isEmpty(); }
    Reports::Report last() const { return m_reports.isEmpty() ? Reports::Report{} : m_reports.last(); }
    void clear() { m_reports.clear(); }

private:
    QList<Reports::Report> m_reports;
    QList<PasswordAnswer> m_answers;
    QList<PasswordRequest> m_passwordRequests;
    std::function<void(const PasswordRequest &)> m_onAsk;
    std::function<void(const Reports::Report &)> m_onReport;
    QList<std::optional<QString>> m_deviceAnswers;
    QList<DeviceRequest> m_deviceRequests;
};

// A capture session as a front end without a window drives it: the stored choices as its
// request (make it after the test home's settings are written), the counter carried from
// one capture to the next, the password answered with the answers given, in turn, then
// with Cancel, and everything it tells recorded: its failures and warnings in the order
// told, its saved screenshots, its outcomes.
class TestSession
{
public:
    TestSession();

    // A typed password, std::nullopt for Cancel, or PasswordAnswer::withoutPassword().
    void answerPasswords(const QList<PasswordAnswer> &answers) { m_answers = answers; }
    // Called at each request, before it is answered.
    void onPasswordAsked(std::function<void(const PasswordRequest &)> call) { m_onAsk = std::move(call); }
    const QList<PasswordRequest> &passwordRequests() const { return m_requests; }

    const QList<CaptureSession::Failure> &failures() const { return m_failures; }
    CaptureSession::Failure lastFailure() const { return m_failures.isEmpty() ? CaptureSession::Failure{} : m_failures.last(); }
    const QList<CaptureSession::Outcome> &saves() const { return m_saves; }
    const QList<CaptureSession::Outcome> &outcomes() const { return m_outcomes; }
    const QByteArray &output() const { return m_output; } // every capture's, as it came
    int ended() const { return int(m_outcomes.size()); }
    void clear() { m_failures.clear(); }

    // What the next capture asks for; its counter is the last capture's.
    CaptureRequest &request() { return m_request; }
    CaptureSession &session() { return m_session; }

    // Starts a capture and waits until it has ended.
    bool capture(int timeoutMs = 30000);

private:
    CaptureRequest m_request;
    QList<PasswordAnswer> m_answers;
    QList<PasswordRequest> m_requests;
    std::function<void(const PasswordRequest &)> m_onAsk;
    QList<CaptureSession::Failure> m_failures;
    QList<CaptureSession::Outcome> m_saves;
    QList<CaptureSession::Outcome> m_outcomes;
    QByteArray m_output;
    CaptureSession m_session;
};

// Sets KXSIM_* for the simulated handheld for the life of the object.
class SimulatedHandheld
{
public:
    SimulatedHandheld(std::initializer_list<std::pair<const char *, QByteArray>> settings);
    ~SimulatedHandheld();

    // The simulated handheld's program file.
    static QString program();

    // Runs the simulated handheld by itself and returns the bitmap it writes.
    static QByteArray bitmap(std::initializer_list<std::pair<const char *, QByteArray>> settings);

private:
    QList<QByteArray> m_names;
};

// A whole file, or nothing when it cannot be read.
QByteArray readFile(const QString &path);
// Creates or replaces a file; false when it could not be written whole.
bool writeFile(const QString &path, const QByteArray &bytes);
// The bitmap reader on bytes held by Qt.
std::optional<RgbImage> decodeBitmap(const QByteArray &bytes);

// The password tries a locked device has left, from the state file it keeps them in
// (the simulated handheld's and the fake bjavaloader device's alike); -1 when unreadable.
int triesLeft(const QString &state);

// Clicks the capture button and waits until the capture has ended.
bool captureAndWait(TForm_Main &form, int timeoutMs = 30000);

// True where permission checks do not hold for this process (root with CAP_DAC_OVERRIDE or
// CAP_DAC_READ_SEARCH, as CI runs the tests).
bool bypassesPermissions();
// Runs the current test function and row again in a child without those capabilities
// (setpriv); true when it passed there, skipping nothing. Its output is shown otherwise.
bool rerunWithoutPermissionBypass();

// A test of refused access: where permissions do not hold, the case runs in that child instead.
#define RUN_WHERE_PERMISSIONS_HOLD()                       \
    do {                                                   \
        if (bypassesPermissions()) {                       \
            QVERIFY(rerunWithoutPermissionBypass());       \
            return;                                        \
        }                                                  \
    } while (false)

// A case this build or machine cannot run: a skip on a developer's machine, a failure under
// CI=true, where every case must run.
#define SKIP_UNLESS_CI(reason)                                    \
    do {                                                          \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))  \
            QFAIL("cannot run under CI=true: " reason);           \
        QSKIP(reason);                                            \
    } while (false)

// Whether this platform's loader lists the plugged-in devices: Barry's (Linux) does, the
// maker's JavaLoader (Windows) does not. The suites that skip or branch where it does not
// check LoaderRun::canListDevices() against it first, so a broken check fails them.
bool loaderListsDevicesHere();

// True while a process of that id exists and is not a zombie.
bool processAlive(qint64 pid);

// Sets a file's or folder's modification time this long before now.
bool setAge(const QString &path, std::chrono::seconds age);

// The files of a folder, sorted; hidden ones too.
QStringList filesIn(const QString &folder);
