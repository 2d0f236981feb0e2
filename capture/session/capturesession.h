#pragma once

#include "capturetarget.h"
#include "devicepassword.h"
#include "failurecause.h"
#include "loaderrun.h"
#include "passwordrequest.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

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
// is kept for the next capture only once the device took it.
class CaptureSession : public QObject
{
    Q_OBJECT

public:
    // Asks the user for the device password: nothing for Cancel, an empty text to capture
    // without one. It may run a modal dialog or read a terminal; the session waits for it.
    using PasswordPrompt = std::function<std::optional<QString>(const PasswordRequest &)>;

    struct Failure
    {
        enum class Kind {
            Message, // a failure the capture expects: the loader's, with its cause
            Error,   // an error a step raised (working folder, bitmap, settings, saving)
        };
        Kind kind = Kind::Message;
        FailureCause::Cause cause = FailureCause::Cause::None; // the loader's; None when it was not the loader
        QString text;    // what to tell the user
        QString details; // what the loader said during this capture, the password masked
    };

    struct Saved
    {
        QImage picture; // the whole screen, sharing its pixels with the decoder's buffer
        QString path;   // the file written
        std::int32_t number = 0;
    };

    CaptureSession(CaptureTarget &target, PasswordPrompt prompt, QObject *parent = nullptr);
    ~CaptureSession() override; // as stop()

    // How long one loader run may take; LoaderRun::DefaultTimeoutMs unless set.
    void setLoaderTimeoutMs(int ms) { m_timeoutMs = ms; }
    int loaderTimeoutMs() const { return m_timeoutMs; }

    // Starts a capture; false while one is running. Everything after is told by the signals,
    // ended() last; a capture may end inside this call (the password prompt cancelled, the
    // working folder not made).
    bool start();
    bool isRunning() const { return m_running; }

    // Calls off a running capture without a word (the loader is ended, its working folder
    // removed, no ended()) and forgets the password: for a front end that is closing.
    void stop();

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
    // The capture is over, whichever way.
    void ended();

private:
    void startRun();
    void loaderFinished(LoaderRun::Outcome outcome);
    void askAgain(const FailureCause::Diagnosis &diagnosis);
    bool askPassword(const PasswordRequest &request);
    Saved save(const QString &bitmapPath);
    void finish();
    void releaseRun();
    void fail(Failure::Kind kind, FailureCause::Cause cause, const QString &text, const QString &details = QString());
    // Runs a step; what it raises is told as an error with these details. False when it raised.
    bool guarded(const std::function<void()> &step, const QString &details = QString());

    CaptureTarget &m_target;
    PasswordPrompt m_prompt;
    int m_timeoutMs = LoaderRun::DefaultTimeoutMs;
    LoaderRun *m_run = nullptr;
    bool m_running = false;

    // The device's lock as far as Kestrix knows it.
    DevicePassword m_password;
    bool m_passwordAccepted = false; // a capture succeeded with it
    bool m_runHadPassword = false;   // the running loader was given it
};

Q_DECLARE_METATYPE(CaptureSession::Saved)
Q_DECLARE_METATYPE(CaptureSession::Failure)
