#pragma once

#include "app/loaderlogview.h"
#include "capture/session/captureseries.h"
#include "app/shownscreenshot.h"
#include "capture/session/capturesession.h"
#include "capture/saving/screenshotsaver.h"
#include "capture/session/devicelisting.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class DirectoryListBox;
class DriveComboBox;
class FolderNotice;
class PathLabel;
class PreviewImage;
class SavedPathLabel;
class CaptureStatusLine;
class DeviceLine;
class UsbWatch;

// The one window: every control is a named member, every piece of logic a handler.
// A capture is its CaptureSession's: the window asks it for one with what its controls
// hold and shows how it ended.
class TForm_Main : public QWidget
{
    Q_OBJECT

public:
    static constexpr QPoint DesignPosition{241, 177};
    static constexpr QSize ClientSize{587, 235};
    static constexpr qsizetype LogLimitBytes = 1024 * 1024;

    explicit TForm_Main(QWidget *parent = nullptr);
    ~TForm_Main() override;

    // left = screen width div 2 - window width div 2, likewise top; may be negative.
    static QPoint centredPosition(const QSize &screen, const QSize &window);

    std::int32_t counter() const { return m_counter; }
    // A capture, or a series of them, also between its shots.
    bool isCapturing() const { return m_session->isRunning() || m_series->isRunning(); }
    bool isCapturingSeries() const { return m_series->isRunning() && !m_series->plan().isSingle(); }

    // The menu of the preview and of the line below it: copy the picture the preview shows,
    // open its file, open the file's folder, save it as a PNG too. Copying needs a picture,
    // the others a saved one.
    QMenu *makeScreenshotMenu(QWidget *parent);

    // Not a user setting: tests shorten the wait for the loader.
    void setLoaderTimeoutMs(int ms) { m_timeoutMs = ms; }

    QPushButton *ButtonSnap;
    QLineEdit *EditSnapName;
    DriveComboBox *DriveComboBox1;
    DirectoryListBox *DirectoryListBox1;
    QPushButton *ButtonDesktop;
    LoaderLogView *Memo1; // the loader's output, never shown
    QLabel *Label1;
    PathLabel *LabelPath;
    PreviewImage *Image1;
    SavedPathLabel *Label2;
    QComboBox *ComboFormat; // what a capture saves: JPEG, PNG or both
    DeviceLine *LabelDevice; // the device captures go to, and "选择设备…"
    QPushButton *ButtonSeries; // "连续抓图…"; while a series runs, stops it
    QCheckBox *CheckAutoCopy; // each saved capture on the clipboard too

public slots:
    void ButtonSnapClick();
    // Asks how, then captures one screen after another; during a series, stops it.
    void ButtonSeriesClick();
    void ButtonDesktopClick();
    void EditSnapNameChange();
    void DirectoryListBox1Change();
    void ComboFormatChange();
    void CheckAutoCopyClick();
    // The last screenshot as a PNG too, beside it under its number when that is free.
    void saveScreenshotAsPng();
    // Lists what is plugged in now and lets the user pick the device captures go to.
    void chooseDevice();
    // The screen the preview shows, which could not be saved, as the next screenshot in
    // the folder now chosen.
    void saveShownScreenshot();

signals:
    // A capture has ended, whichever way.
    void captureEnded();
    // A series of captures has ended, whichever way.
    void seriesEnded();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void afterFirstFrame();
    void FormClose();
    void loadSettings();
    void dismissFolderNotice();
    void centreOnScreen();
    void removeLeftoverParts();

    SaveFormat::Format format() const;
    // What the controls ask a capture for now.
    CaptureRequest captureRequest() const;

    void showPicture(const QImage &picture);
    // What the end of any shot changes: the counter, the device, and the screenshot shown
    // when it was saved.
    void takeOutcome(const CaptureSession::Outcome &outcome);
    // The end of every capture, one shot or a series.
    void captureFinished(const CaptureSeries::Result &result);
    // Every screenshot saved from the window comes here: shown as the last one, and
    // copied when the user chose so.
    void screenshotSaved(const QImage &picture, const ScreenshotSaver::Saved &saved);
    void showRunning();
    void reportFailure(const CaptureSeries::Result &result);
    // While a capture, a series or a listing of devices runs, what starts another and what
    // decides which device is captured and where and how its files are saved wait.
    enum class Waiting { Nothing, Capture, Series };
    void setWaiting(Waiting what);
    void showSavedPaths();
    void report(const CaptureSession::Failure &failure);
    // Label2 for a capture that saved nothing: its unsaved picture, or how it ended.
    void showUnsavedOutcome(CaptureSession::Outcome::Kind kind, bool screenCame);
    void devicesListed(const DeviceListing &result);
    void copyScreenshot();
    void openScreenshot();
    void openScreenshotFolder();

    std::int32_t m_counter = 0;
    int m_timeoutMs = LoaderRun::DefaultTimeoutMs;
    UsbWatch *m_usbWatch = nullptr; // says when a handheld is plugged in or out
    CaptureSession *m_session = nullptr;
    CaptureSeries *m_series = nullptr;
    CaptureSeries::Plan m_seriesPlan{5, 10, false}; // the dialog starts from the last one
    bool m_snapHadFocus = false;
    bool m_painted = false;
    CaptureStatusLine *m_status = nullptr;
    ShownScreenshot m_shown; // what the preview shows
    QString m_partsCheckedIn;
    FolderNotice *m_folderNotice = nullptr; // while the stored folder cannot be entered
};
