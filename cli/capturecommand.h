#pragma once

#include "capture/saving/savefailure.h"
#include "capture/saving/saveformat.h"
#include "capture/session/captureseries.h"
#include "capture/session/capturesession.h"
#include "cli/exitstatus.h"
#include "settings/storedchoices.h"

#include <QObject>
#include <QString>

#include <optional>

// One capture for the command line: the stored folder, name, counter and format unless
// given, each saved path on standard output, every message on standard error in the
// window's causes with its own advice, and an exit status that says why it failed.
//
// The stored counter goes on only under the stored name: with another name given, the
// numbering starts at the first free number for that name and the stored counter is not
// touched. A given folder or format is used for this capture alone, never stored.
class CaptureCommand : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<QString> folder;
        std::optional<QString> name;
        std::optional<SaveFormat::Format> format;
        QString device;             // a PIN, hexadecimal; empty for the one plugged in
        bool passwordStdin = false; // the password is the first line of standard input
        bool withoutPassword = false; // a device that wanted one before is tried without one
        bool details = false;       // the loader's own output goes to standard error
        int timeoutMs = LoaderRun::DefaultTimeoutMs;
        // A series of captures instead of one (--every, --count).
        std::optional<CaptureSeries::Plan> series;
    };

    explicit CaptureCommand(Options options, QObject *parent = nullptr);
    ~CaptureCommand() override;

    // Captures once, or the series, running the event loop until it has ended.
    ExitStatus::Status run();

    // The interruption that ended run() (Terminal::interruption()); 0 when none did. The
    // caller ends the process by it once the command is gone.
    int interruption() const { return m_interruption; }

    // Where a capture goes: the stored choices, each replaced by the one given. A stored
    // counter that is no number counts as 0, as in the window.
    static CaptureRequest requestFor(const Options &options, const StoredChoices::Choices &stored);

    // The status a failure of the session ends the command with.
    static ExitStatus::Status statusOf(const CaptureSession::Failure &failure);

private:
    PasswordAnswer askPassword(const PasswordRequest &request);
    // Tells the user how the capture, or the series, ended; gives the status it ends the
    // command with: the failed shot's.
    ExitStatus::Status tell(const CaptureSeries::Result &result);
    // `sentBefore`: the passwords the device took at the series' earlier shots.
    ExitStatus::Status tellUnanswered(const CaptureSession::Outcome &outcome, int sentBefore);
    // Each saved file the moment it is there.
    void tellShot(const CaptureSession::Outcome &outcome, int shot);
    void writePaths(const CaptureSession::Outcome &outcome);
    ExitStatus::Status report(const CaptureSession::Failure &failure);
    std::optional<SaveFailure> saveRefusal(const CaptureRequest &request) const;
    void tellInterrupted();
    void tellDevicesPluggedIn();
    void printOutput(const QByteArray &bytes);
    void endOutput();

    Options m_options;
    bool m_asked = false;          // the password is asked for once
    bool m_outputOpen = false; // the loader's last words shown so far end without a line end
    bool m_outputFailed = false; // a saved file's path could not be written on standard output
    int m_saved = 0;           // screenshots saved
    int m_interruption = 0;
    bool m_interruptedShot = false; // a shot was under way when it came
};
