#pragma once

#include "capture/loader/devicepassword.h"
#include "capture/loader/failurecause.h"
#include "capture/loader/loaderrun.h"
#include "capture/saving/savefailure.h"
#include "capture/session/capturetarget.h"
#include "capture/session/devicechoice.h"
#include "capture/session/passwordrequest.h"

#include <QByteArray>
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
//   start() -> [output()...] -> decoded() -> saved()   -> ended()
//                            -> failed() ...            -> ended()
//
// The device password lives in this object's memory only. It is asked for through the
// front end's prompt: before the loader runs when the device asked at an earlier capture
// (the "askpassword" flag in the settings), and after a run the device refused (never
// after one that found too few tries left). Only the user's answer sends one; a password
// is kept for the next capture only once the device took it, and is sent to that device
// only: the flag and the password belong to the device they were given for.
//
// Once a loader has said that fewer than 3 password tries are left (in so many words, or
// as a count), this session asks nothing and runs nothing for the rest of its life: every
// capture ends at once with a message that says so. A device's tries come back only
// through the maker's software, which Kestrix cannot see; a new session (a restart) tries
// again, and the loader itself refuses below 3 without spending one.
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
        };
        Kind kind = Kind::Message;
        Step step = Step::Loader;
        FailureCause::Cause cause = FailureCause::Cause::None; // the loader's; None when it was not the loader
        QString text;    // what to tell the user, in the window's words
        QString details; // what the loader said during this capture, the password masked
        // What `text` was made of, for a front end that words it in its own terms.
        FailureCause::Diagnosis diagnosis;      // a loader that failed
        std::optional<SaveFailure> saveFailure; // a screenshot that could not be written
    };

    struct Saved
    {
        QImage picture; // the whole screen, sharing its pixels with the decoder's buffer
        QString path;      // the file written, the first of them
        QStringList paths; // every file written: the JPEG, the PNG or both, one number
        std::int32_t number = 0;
    };

    CaptureSession(CaptureTarget &target, PasswordPrompt prompt, QObject *parent = nullptr);
    ~CaptureSession() override; // as stop()

    // Without one, several devices and none chosen end as "no device found".
    void setDevicePrompt(DevicePrompt prompt) { m_devicePrompt = std::move(prompt); }

    // How long one loader run may take; LoaderRun::DefaultTimeoutMs unless set.
    void setLoaderTimeoutMs(int ms) { m_timeoutMs = ms; }
    int loaderTimeoutMs() const { return m_timeoutMs; }

    // The device to capture, by its PIN, in place of the remembered choice: only it is
    // captured (one not found ends as "no device found"), and it is not remembered.
    // Empty: the remembered device, or the one plugged in.
    void setDevicePin(const QString &pin) { m_givenPin = pin; }

    // Starts a capture; false while one is running. Everything after is told by the signals,
    // ended() last; a capture may end inside this call (the password prompt cancelled, the
    // working folder not made).
    bool start();
    bool isRunning() const { return m_running; }

    // Calls off a running capture without a word (the loader is ended, its working folder
    // removed, no ended()) and forgets the password: for a front end that is closing.
    void stop();

    // The user calls off the running capture: its loader ends with everything it started,
    // as at the time bound, nothing is saved, and cancelled() then ended() follow. False,
    // doing nothing, when no loader is running (nor while the password is being asked for).
    bool cancel();

    // A loader said that this device (by PIN; empty: the one a capture that named none
    // reached) has fewer than 3 password tries left: see above.
    bool tooFewTriesKnown(const QString &pin = QString()) const;

    // The text of a capture refused because too few tries are known to be left.
    static QString tooFewTriesKnownText();

    // A saved screenshot kept losslessly as well: `picture` as a PNG beside the file at
    // `savedPath`, under the same number when that name is free. Gives the PNG's path;
    // raises the save's errors.
    static QString addPng(const QString &savedPath, std::int32_t number, const QImage &picture);

signals:
    // The loader's output as it comes, the password masked.
    void output(const QByteArray &bytes);
    // One loader run has ended: no more output of it is coming (a capture asking for the
    // password again makes another run).
    void outputEnded();
    // The screen, decoded, before it is numbered and saved.
    void decoded(const QImage &picture);
    void saved(const CaptureSession::Saved &saved);
    // What to tell the user. Mostly the end of the capture; a settings write that failed
    // on the way is told and the capture goes on, so there may be more than one.
    void failed(const CaptureSession::Failure &failure);
    // The user called the capture off (cancel()).
    void cancelled();
    // The capture is over, whichever way.
    void ended();

private:
    void capture(const QString &pin);
    void startRun();
    void loaderFinished(LoaderRun::Outcome outcome);
    void listDevices(const QString &notFoundDetails);
    void listingFinished();
    void askAgain(const FailureCause::Diagnosis &diagnosis, const QString &details);
    void failLoader(const FailureCause::Diagnosis &diagnosis, const QString &details);
    bool askPassword(const PasswordRequest &request);
    // Says in `step` how far it got, for what it raises; `unstored` gets the settings'
    // error when the new number could not be stored.
    Saved save(const QString &bitmapPath, Failure::Step &step, QString &unstored);
    void finish();
    void releaseRun();
    void fail(Failure::Kind kind, Failure::Step step, FailureCause::Cause cause, const QString &text,
              const QString &details = QString());
    // Runs a step; what it raises is told as an error of that step with these details.
    // False when it raised.
    bool guarded(const Failure::Step &step, const std::function<void()> &action, const QString &details = QString());

    CaptureTarget &m_target;
    PasswordPrompt m_prompt;
    DevicePrompt m_devicePrompt;
    int m_timeoutMs = LoaderRun::DefaultTimeoutMs;
    QString m_givenPin;
    LoaderRun *m_run = nullptr;
    bool m_running = false;

    // The device's lock as far as Kestrix knows it; the password flags in the settings are
    // its stored half. The password is the device's it was given for (DevicePassword::device()).
    struct DeviceLock
    {
        DevicePassword password;
        bool accepted = false; // a capture succeeded with it
        QStringList tooFewTries; // the devices a loader said have fewer than 3 tries left
    };
    DeviceLock m_lock;
    bool m_runHadPassword = false; // the running loader was given the password

    QString m_pin;           // the device this capture goes to; empty: the one plugged in
    bool m_listed = false;   // the devices were listed in this capture: once is enough
    QString m_notFoundDetails; // what the loader said when it found no device
};

Q_DECLARE_METATYPE(CaptureSession::Saved)
Q_DECLARE_METATYPE(CaptureSession::Failure)
