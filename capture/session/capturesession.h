#pragma once

#include "capture/loader/failurecause.h"
#include "capture/saving/screenshotmetadata.h"
#include "capture/loader/loaderrun.h"
#include "capture/saving/savefailure.h"
#include "capture/saving/screenshotencoder.h"
#include "capture/session/capturerequest.h"
#include "capture/session/devicechoice.h"
#include "capture/session/devicelisting.h"
#include "capture/session/passwordpolicy.h"
#include "capture/session/passwordrequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// One capture from the click to the saved file, without a window: runs the loader, names
// what went wrong, asks for the device password when the device wants one, and decodes,
// numbers, encodes and saves the screen. Driven by the event loop; one capture at a time.
//
//   start(request) -> [output()...] -> [decoded()] -> finished(outcome)
//
// Who is sent which password is the PasswordPolicy's; passwords live in this object's
// memory only, and only the user's answer sends one. A device a loader said has fewer
// than 3 tries left is not run again for the life of the session: a device's tries come
// back only through the maker's software, which Kestrix cannot see.
//
// With several devices plugged in the loader picks none. Then, and only then, the session
// lists them (where the loader can) and asks the front end's device prompt which one to
// capture; the choice is kept ("devicepin") and passed to the loader from then on. A chosen
// device that is gone is replaced by the one other device there, or asked for again.
class CaptureSession : public QObject
{
    Q_OBJECT

public:
    // Asks the user for the device password. It may run a modal dialog or read a terminal;
    // the session waits for it.
    using PasswordPrompt = std::function<PasswordAnswer(const PasswordRequest &)>;
    // Asks which of the plugged-in devices to capture: its PIN, or nothing for Cancel.
    using DevicePrompt = std::function<std::optional<QString>(const DeviceRequest &)>;

    struct Failure
    {
        enum class Kind {
            Message, // a failure the capture expects: the loader's, with its cause
            Error,   // an error a step raised (working folder, bitmap, settings, saving)
        };
        // Where it went wrong, for a front end that tells causes apart (the command line's
        // exit status).
        enum class Step {
            Loader,   // the loader ran and failed: see the cause
            Start,    // the loader could not be started (working folder, process, pipe)
            Password, // a password the loader could not receive as typed: nothing sent
            Bitmap,   // the loader's file is no valid bitmap
            Settings, // the settings could not be read or written
            Saving,   // the screenshot could not be encoded or written
            Choice,   // several devices plugged in and none chosen: see `devices`
        };
        Kind kind = Kind::Message;
        Step step = Step::Loader;
        FailureCause::Cause cause = FailureCause::Cause::None; // the loader's; None when it was not the loader
        QString text;    // what to tell the user, in the window's words
        QString details; // what the loader said during this capture, the password masked
        // What `text` was made of, for a front end that words it in its own terms.
        FailureCause::Diagnosis diagnosis;      // a loader that failed
        std::optional<SaveFailure> saveFailure; // a screenshot that could not be written
        QList<Device> devices; // Choice: the devices plugged in
    };

    // How a capture ended, the one thing a front end is told at its end.
    struct Outcome
    {
        enum class Kind {
            Saved,              // every file was written
            Failed,             // see `failure`
            Cancelled,          // the user called it off (cancel(), or Cancel in the device prompt)
            PasswordUnanswered, // the device wants a password the user did not give: see `unanswered`
            Unchanged,          // the screen is the request's `unlessSameAs`: nothing saved, no number taken
        };
        Kind kind = Kind::Failed;
        QImage picture;    // the screen, decoded, saved or not; null when none came
        QDateTime taken;   // when the loader's bitmap came, local time; invalid when none came
        QString path;      // Saved: the file written, the first of them
        QStringList paths; // Saved: every file written: the JPEG, the PNG or both, one number
        std::int32_t number = 0;  // Saved: its number
        std::int32_t counter = 0; // the counter after this capture: the next request's
        Device device;            // the device it went to, as far as known (no PIN: not known)
        Failure failure;
        PasswordRequest unanswered;
        // What went to the device: typed passwords, and whether it counted a run that
        // gave it none as a wrong try (a loader that answers with an empty one).
        int passwordsSent = 0;
        bool emptyCounted = false;
        int passwordQuestions = 0; // how many times the user was asked for the password
        bool numberUnstored = false; // Saved, but its number could not be stored: the last warning says why
        // What was told on the way and did not end the capture (a number not stored, a
        // flag not written).
        QList<Failure> warnings;

        // What the screen's files say of it: this capture's, whenever they are written.
        ScreenshotMetadata metadata() const { return ScreenshotMetadata{taken, device.description}; }
    };

    explicit CaptureSession(PasswordPrompt prompt, QObject *parent = nullptr);
    ~CaptureSession() override; // as stop()

    // Without one, several devices and none chosen end as a failure that lists them.
    void setDevicePrompt(DevicePrompt prompt) { m_devicePrompt = std::move(prompt); }

    // Starts a capture; false while one is running. Its end is told by finished(), which
    // may come inside this call (the password prompt cancelled, the working folder not made).
    bool start(const CaptureRequest &request);
    // A capture or a listing.
    bool isRunning() const { return m_running; }

    // Lists what is plugged in now, for the user to choose from: false while a capture or a
    // listing runs. devicesListed() follows, also when it fails or is cancelled. The devices
    // listed are known by their description from then on: the files of their captures name
    // their model.
    bool listDevices(int timeoutMs);

    // Calls off a running capture without a word (the loader is ended, its working folder
    // removed, no finished()) and forgets every password: for a front end that is closing.
    void stop();

    // The user calls off the running capture: its loader ends with everything it started,
    // as at the time bound, nothing is saved, and it finishes as cancelled; while the
    // screen's files are being encoded, none is written (its number stays used). False,
    // doing nothing, when neither is under way (nor while the password is being asked for).
    // A listing is called off too, and ends as cancelled.
    bool cancel();

    // A loader said that this device (by PIN; empty: one the loader did not name) has fewer
    // than 3 password tries left.
    // The password kept for a series' shots where the loader named no device goes.
    void forgetUnnamedPassword() { m_policy.keepUnnamed(false); }

    bool tooFewTriesKnown(const QString &pin = QString()) const { return m_policy.tooFewTries(pin); }

    // The text of a capture refused because too few tries are known to be left for the
    // device `pin` (empty: one the loader did not name).
    static QString tooFewTriesKnownText(const QString &pin = QString());

signals:
    // The loader's output as it comes, the password masked.
    void output(const QByteArray &bytes);
    // One loader run has ended: no more output of it is coming (a capture asking for the
    // password again makes another run).
    void outputEnded();
    // The loader runs again to list the devices plugged in; its output follows.
    void listingStarted();
    // The screen, decoded, before it is numbered and saved.
    void decoded(const QImage &picture);
    // The capture is over, whichever way.
    void finished(const CaptureSession::Outcome &outcome);
    // The password or the device prompt opens (true) and closes (false).
    void asking(bool open);
    // A listing of listDevices() is over.
    void devicesListed(const DeviceListing &listing);

private:
    void capture(const QString &pin);
    void act(PasswordPolicy::Action action);
    void startRun(const QString &pin, const QString &password);
    void loaderFinished(LoaderRun::Outcome outcome);
    // Within a capture: the device the loader did not find, or which of several.
    void listForCapture(const QString &notFoundDetails, void (CaptureSession::*then)() = &CaptureSession::listingFinished);
    void listingFinished();
    void seriesListingFinished();
    void failSeriesDeviceGone(const QStringList &others, bool othersKnown, const QString &details);
    void choiceListed();
    void endListing(DeviceListing listing);
    void failLoader(const FailureCause::Diagnosis &diagnosis, const QString &details);
    // Decodes and numbers the screen, then has its files encoded off this thread: false,
    // nothing numbered, for a screen the request does not want saved. Says in `step` how
    // far it got, for what it raises; `unstored` gets the settings' error when the new
    // number could not be stored.
    bool save(const QString &bitmapPath, Failure::Step &step, QString &unstored);
    // The files are encoded: writes them, and the capture ends.
    void encoded(const ScreenshotEncoder::Files &files);
    // An encoding no longer wanted runs to its end unheard and goes.
    void abandonEncoding();
    void storeAsked(const PasswordPolicy::Action &action);
    void forgetGiven();
    // A password the loader would not receive as typed ends the capture, nothing sent.
    bool refusedUnpassable(QString &password);
    void refuseTooFewTries();
    void finish(Outcome::Kind kind);
    void releaseRun();
    void fail(Failure::Kind kind, Failure::Step step, FailureCause::Cause cause, const QString &text,
              const QString &details = QString());
    void warn(const QString &text);
    // Runs a step; what it raises is told as an error of that step with these details.
    // False when it raised.
    bool guarded(const Failure::Step &step, const std::function<void()> &action, const QString &details = QString(),
                 bool warning = false);

    PasswordPrompt m_prompt;
    DevicePrompt m_devicePrompt;
    CaptureRequest m_request;
    Outcome m_outcome;
    PasswordPolicy m_policy;
    LoaderRun *m_run = nullptr;
    ScreenshotEncoder *m_encoder = nullptr; // while the screen's files are being encoded
    struct Encoding
    {
        // Taken on the encoder's thread, which may wait for the counter's lock.
        struct Taken
        {
            std::optional<std::int32_t> number; // nothing when the counter is at its largest
            QString unstored;                    // the settings' error when it could not be stored
            QString waited;                      // what to tell when the lock was waited for in vain
        };
        std::shared_ptr<Taken> taken;
        std::int32_t number = 0; // the number taken
        bool stored = false;     // from the stored counter
        QString unstored;        // the settings' error when it could not be stored
        QString details;         // what the loader said
    } m_encoding;
    bool m_running = false;
    bool m_listingOnly = false; // the running loader lists devices for listDevices()
    QString m_pin;             // the device the running loader was given; empty: the one plugged in
    bool m_listed = false;     // the devices were listed in this capture: once is enough
    QString m_refusedPin;      // known to have too few tries: refused only if it is still plugged in
    QString m_runDetails;  // what the loader said in this capture's last run
    int m_triesLeft = -1;  // as it said them
    bool m_begunWithoutPin = false; // this capture named no device at first
    FailureCause::Cause m_notFoundCause = FailureCause::Cause::NoDevice; // why the run found no device
};

Q_DECLARE_METATYPE(CaptureSession::Outcome)
Q_DECLARE_METATYPE(CaptureSession::Failure)
Q_DECLARE_METATYPE(DeviceListing)
