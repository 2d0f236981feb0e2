#pragma once

#include "devicepassword.h"
#include "failurecause.h"
#include "loaderlogview.h"
#include "loaderrun.h"
#include "passworddialog.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QThread;
class DirectoryListBox;
class DriveComboBox;
class FolderNotice;
class PathLabel;
class PreviewImage;
class SavedPathLabel;

// The one window: every control is a named member, every piece of logic a handler.
class TForm_Main : public QWidget
{
    Q_OBJECT

public:
    static constexpr QPoint DesignPosition{241, 177};
    static constexpr QSize ClientSize{587, 211};
    static constexpr qsizetype LogLimitBytes = 1024 * 1024;

    explicit TForm_Main(QWidget *parent = nullptr);
    ~TForm_Main() override;

    // left = screen width div 2 - window width div 2, likewise top; may be negative.
    static QPoint centredPosition(const QSize &screen, const QSize &window);

    std::int32_t counter() const { return m_counter; }
    bool isCapturing() const { return m_run != nullptr; }

    // The menu of the preview and of the saved path: copy, open, open the folder.
    // Its entries are disabled until a screenshot has been saved.
    QMenu *makeScreenshotMenu(QWidget *parent);

    // Not a user setting: tests shorten the wait for the loader.
    void setLoaderTimeoutMs(int ms) { m_loaderTimeoutMs = ms; }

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

public slots:
    void ButtonSnapClick();
    void ButtonDesktopClick();
    void EditSnapNameChange();
    void DirectoryListBox1Change();

signals:
    // A capture has ended, whichever way.
    void captureEnded();
    // The working folders that killed copies left behind are gone.
    void leftoversRemoved();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void afterFirstFrame();
    void FormClose();
    void loadSettings();
    void dismissFolderNotice();
    void centreOnScreen();
    void removeLeftoverFolders();
    void removeLeftoverParts();

    void startRun();
    void loaderFinished(LoaderRun::Outcome outcome);
    void askAgain(const FailureCause::Diagnosis &diagnosis);
    bool askPassword(const PasswordRequest &request);
    void saveScreenshot(const QString &bitmapPath);
    void endCapture();
    void releaseRun();
    void copyScreenshot();
    void openScreenshot();
    void openScreenshotFolder();

    std::int32_t m_counter = 0;
    LoaderRun *m_run = nullptr;
    DevicePassword m_password;
    bool m_runHadPassword = false;
    bool m_passwordAccepted = false; // a capture succeeded with it
    bool m_snapHadFocus = false;
    bool m_painted = false;
    int m_loaderTimeoutMs = LoaderRun::DefaultTimeoutMs;
    QImage m_lastImage;
    QString m_lastSavedPath;
    QString m_partsCheckedIn;
    std::unique_ptr<QThread> m_leftoverRemoval;
    FolderNotice *m_folderNotice = nullptr; // while the stored folder cannot be entered
};
