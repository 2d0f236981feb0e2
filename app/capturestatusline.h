#pragma once

#include "capture/saving/saveformat.h"
#include "capture/session/clock.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class SavedPathLabel;

// The line under the controls (Label2) during and after a capture. While the capture runs
// it says so, and once that takes longer than a moment, for how long and how to call it
// off. Afterwards it describes what the preview shows: the saved file's path, a picture
// that was not saved, or, when the capture came to nothing, that and the earlier one.
class CaptureStatusLine : public QObject
{
    Q_OBJECT

public:
    // A capture shorter than this shows no seconds.
    static constexpr int MomentMs = 1000;

    enum class Ending { Cancelled, Failed };

    // The seconds are counted on `clock`, Clock::fallback() when none is given.
    explicit CaptureStatusLine(SavedPathLabel *label, QObject *parent = nullptr, Clock *clock = nullptr);

    // Before the first capture: what a capture does, in the format chosen. Once a capture
    // has been told, the line keeps it.
    void showIdle(SaveFormat::Format format);

    // "正在抓图…", and from a moment on, counting from now, the seconds.
    void showRunning();
    // While the device password is asked for: the seconds stop.
    void showAskingPassword();
    // While the user picks one of several devices, likewise.
    void showAskingDevice();
    void showSaved(const QString &path);
    // The preview holds a capture that no file holds.
    void showUnsaved();
    // ... and another folder has been chosen: it can be saved there now.
    void showSaveOffer(const QString &folder);
    // The capture came to nothing; `shown` describes what the preview still shows
    // (shownText()), empty for nothing.
    void showEnded(Ending ending, const QString &shown);

    // A series' shot `shot` of `count` (0: until stopped) is being taken: counted as
    // showRunning() counts.
    void showSeriesShot(int shot, int count);
    // `done` shots of `count` taken, the next one in `seconds`.
    void showSeriesWaiting(int done, int count, int seconds);
    void showSeriesEnded(const QString &text);

    bool isCounting() const { return m_timer->isActive(); }

    static QString idleText(SaveFormat::Format format);
    static QString runningText(qint64 elapsedMs);
    static QString askingPasswordText();
    static QString askingDeviceText();
    static QString unsavedText();
    static QString saveOfferText(const QString &folder);
    static QString endedText(Ending ending, const QString &shown);
    static QString seriesShotText(int shot, int count, qint64 elapsedMs = 0);
    static QString seriesWaitingText(int done, int count, int seconds);
    // How a series ended: `failedShot` is the shot that stopped it, 0 when none did, and
    // `unstoredShot` the saved one whose number could not be stored; `lastPath` the last
    // file saved, empty when none was.
    static QString seriesEndedText(bool stopped, int failedShot, int unstoredShot, int saved, int skipped,
                                   const QString &lastPath);
    // What the preview shows, for endedText(): the path of its file, or that it has none.
    static QString shownText(const QString &savedPath, bool unsavedPicture);

private:
    void set(const QString &text);
    void tick();

    SavedPathLabel *m_label;
    bool m_idle = true;
    Clock &m_clock;
    qint64 m_started = 0; // the running capture's, on m_clock
    std::optional<std::pair<int, int>> m_seriesShot; // the running series' shot and count
    std::unique_ptr<Clock::Timer> m_timer;
};
