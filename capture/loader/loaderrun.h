#pragma once

#include "capture/loader/loaderlog.h"
#include "capture/loader/outputmask.h"
#include "capture/loader/pinline.h"
#include "capture/loader/runmarker.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <memory>

class WorkFolder;

// One run of the embedded loader: extracts it into a private working folder
// created for this capture, runs it with "-u screenshot <folder>/tmpsnap.bmp",
// passes its output on as it comes and reports how the run ended. It is driven
// by the event loop, so the window keeps painting meanwhile.
class LoaderRun : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        BitmapReady, // the loader ended and left a bitmap
        NoBitmap,    // the loader ended without one
        TimedOut,    // still running at the bound; it was ended
        StartFailed, // it could not be started
        PipeFailed,  // its output channel could not be set up
        PasswordPrompt, // it sat at a password prompt; it was ended
    };
    Q_ENUM(Outcome)

    static constexpr qsizetype OutputTailBytes = 64 * 1024;
    static constexpr int DefaultTimeoutMs = 60'000;
    // How long a loader may sit at a password prompt before it is ended and the user asked.
    static constexpr int PromptWaitMs = 2'000;

    // The loader program built into the executable; empty when there is none.
    static QByteArray embeddedLoader();

    // A program file to run in place of the embedded loader; empty for the embedded one.
    static void setProgramSource(const QString &path);

    // False for a password the loader would not receive as typed (a line break; on Windows a
    // character the system's code page lacks): sent, it would only spend one of the device's tries.
    static bool canPass(const QString &password);

    // Whether startListing() can name the plugged-in devices on this platform.
    static bool canListDevices();

    explicit LoaderRun(QObject *parent = nullptr);
    ~LoaderRun() override;

    // Raises "Cannot create <folder> directory." or "Cannot create file <path>".
    // A device password goes to the loader on Linux as "-s" before "-u" and one line on its
    // standard input, on Windows as "-w<password>" (the maker's JavaLoader takes it no other
    // way); without one the loader is given none. Every copy of it in the loader's output is
    // masked before the output is passed on. A PIN picks one of several devices, as
    // "-p<PIN>" before the password's option.
    void start(int timeoutMs = DefaultTimeoutMs, const QString &password = QString(), const QString &pin = QString());

    // Runs the loader as "-u enum" instead: its output lists the plugged-in devices
    // (DeviceList::parse reads it). It needs no password and writes no bitmap.
    void startListing(int timeoutMs = DefaultTimeoutMs);

    // Ends a running loader and its processes and removes the working folder.
    void stop();

    QString workFolder() const;
    QString bitmapPath() const;

    // What this run printed, its last 64 KiB, as text: UTF-8, else the system's 8-bit encoding.
    QString outputText() const;

    // The device this run reached, by the PIN the loader named in a line "Device PIN: <hex>"
    // (Kestrix's bjavaloader and the simulated handheld print it), in lower case; empty when
    // it named none.
    QString devicePin() const { return m_pinLine.pin(); }

    // The loader's exit code; -1 when it did not exit by itself (ended, crashed, not run).
    int exitStatus() const { return m_exitStatus; }

    // Where working folders are made: a folder of the user's own.
    static QString workFolderBase();

    // Where they are made when that folder's file system runs no programs.
    static QStringList workFolderBases();

    // Removes the working folders that killed copies left under these bases; a folder of
    // a running copy stays. Takes file-system time: not for the window's thread.
    static QStringList removeLeftoverFolders(const QStringList &bases);

signals:
    // Whatever the loader wrote since the last time, read in one go.
    void output(const QByteArray &bytes);
    void finished(LoaderRun::Outcome outcome);

private:
    enum class Command { Screenshot, Enum };
    void launch(const QStringList &options, Command command, int timeoutMs, const QString &password);
    void readOutput();
    void onFinished();
    void onError(QProcess::ProcessError error);
    void timeOut();
    void promptWaitedOut();
    void finish(Outcome outcome);
    void passOn(const QByteArray &bytes);

    std::unique_ptr<WorkFolder> m_folder;
    RunMarker m_marker;
    LoaderLog m_outputTail{OutputTailBytes};
    QProcess m_process;
    QTimer m_timer;
    QTimer m_promptTimer;
    OutputMask m_mask;
    static constexpr qsizetype PromptTailBytes = 512;
    QByteArray m_tail; // the newest output, masked: a prompt is its last line
    PinLine m_pinLine;
    int m_exitStatus = -1;
    bool m_timedOut = false;
    bool m_promptEnded = false;
    bool m_done = false;
};
