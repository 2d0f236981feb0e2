#include "app/FormMain.h"

#include "app/capturestatusline.h"
#include "app/demonotice.h"
#include "app/desktopopener.h"
#include "app/deviceline.h"
#include "app/directorylistbox.h"
#include "app/drivecombobox.h"
#include "app/enterclicks.h"
#include "app/foldernotice.h"
#include "app/onelinevalidator.h"
#include "app/pathlabel.h"
#include "app/previewimage.h"
#include "app/reports.h"
#include "app/savedpathlabel.h"
#include "app/screenshotdrag.h"
#include "app/shownscreenshot.h"
#include "capture/saving/saveformat.h"
#include "app/usbwatch.h"
#include "capture/saving/unsavedscreen.h"
#include "capture/session/devicechoice.h"
#include "common/kestrixerror.h"
#include "settings/settingsstore.h"
#include "settings/storedchoices.h"
#include "target/savetarget.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {

template <typename T>
T *place(T *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace

TForm_Main::TForm_Main(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("BlackBerry 屏幕抓图工具"));
    setFixedSize(ClientSize);
    DemoNotice::addTo(this, LoaderRun::embeddedLoader());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    setFont(font);

    ButtonSnap = place(new QPushButton(QStringLiteral("立即抓图"), this), "ButtonSnap", 48, 144, 75, 25);
    EditSnapName = place(new QLineEdit(StoredChoices::defaultName(), this), "EditSnapName", 24, 40, 121, 21);
    DriveComboBox1 = place(new DriveComboBox(this), "DriveComboBox1", 176, 16, 145, 19);
    DirectoryListBox1 = place(new DirectoryListBox(this), "DirectoryListBox1", 176, 40, 145, 137);
    ButtonDesktop = place(new QPushButton(QStringLiteral("抓图存到桌面"), this), "ButtonDesktop", 24, 104, 113, 25);
    Memo1 = place(new LoaderLogView(LogLimitBytes, this), "Memo1", 16, 168, 17, 17);
    Label1 = place(new QLabel(QStringLiteral("设置抓取图片文件名          "), this), "Label1", 16, 16, 138, 13);
    LabelPath = place(new PathLabel(this), "LabelPath", 8, 80, 138, 13);
    Image1 = place(new PreviewImage(this), "Image1", 336, 16, 240, 160);
    Label2 = place(new SavedPathLabel(CaptureStatusLine::idleText(SaveFormat::Jpeg), this), "Label2", 24, 216, 532, 13);
    // Under the capture button, in the column of the other choices of what is saved.
    // Wide enough for "存为 JPEG 和 PNG", within the left column.
    ComboFormat = place(new QComboBox(this), "ComboFormat", 24, 172, 129, 19);
    // Under the folder list and the preview, above the status line.
    LabelDevice = place(new DeviceLine(LoaderRun::canListDevices(), this), "LabelDevice", 176, 178, 400, 13);
    // Under the format list.
    CheckAutoCopy = place(new QCheckBox(QStringLiteral("抓图后自动复制到剪贴板"), this), "CheckAutoCopy", 24, 195, 150, 17);
    // In the same row, in the folder list's column.
    ButtonSeries = place(new QPushButton(QStringLiteral("连续抓图…"), this), "ButtonSeries", 176, 193, 97, 21);
    ButtonSeries->setToolTip(QStringLiteral("每隔几秒抓一张，抓够张数或按 Esc 为止；每张都存为下一个编号。"));
    ComboFormat->addItem(QStringLiteral("存为 JPEG"), int(SaveFormat::Jpeg));
    ComboFormat->addItem(QStringLiteral("存为 PNG（无损）"), int(SaveFormat::Png));
    ComboFormat->addItem(QStringLiteral("存为 JPEG 和 PNG"), int(SaveFormat::Both));
    ComboFormat->setToolTip(QStringLiteral("抓图存成什么文件：JPEG（默认）；PNG，与设备屏幕的像素完全相同；"
                                           "或两者都存，用同一个编号（如 kxshot7.jpg 和 kxshot7.png）。"));

    EditSnapName->setValidator(new OneLineValidator(EditSnapName));
    Memo1->setVisible(false);
    Memo1->setFocusPolicy(Qt::NoFocus); // never visible, so never focused
    for (QLabel *label : {Label1, static_cast<QLabel *>(LabelPath), static_cast<QLabel *>(Label2)})
        label->setTextFormat(Qt::PlainText);

    setTabOrder(ButtonSnap, EditSnapName);
    setTabOrder(EditSnapName, DriveComboBox1);
    setTabOrder(DriveComboBox1, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, ButtonDesktop);
    setTabOrder(ButtonDesktop, Memo1);
    ButtonSnap->setFocus(); // first in the tab order: Enter or Space captures at once
    EnterClicks::install(ButtonSnap);
    EnterClicks::install(ButtonDesktop);
    EnterClicks::install(ButtonSeries);

    // The last screenshot's menu: right click, the menu key on the focused preview, or a
    // double click on the preview to open the file.
    Image1->setFocusPolicy(Qt::TabFocus);
    setTabOrder(Memo1, Image1);
    // After the desktop button, before the preview (set last: placed earlier, Qt's moves
    // around it put the combo box behind the preview).
    setTabOrder(ButtonDesktop, ComboFormat);
    setTabOrder(ComboFormat, CheckAutoCopy);
    setTabOrder(CheckAutoCopy, ButtonSeries);
    for (QLabel *label : {static_cast<QLabel *>(Image1), static_cast<QLabel *>(Label2)}) {
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this, [this, label](const QPoint &pos) {
            QMenu *menu = makeScreenshotMenu(label);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(label->mapToGlobal(pos));
        });
    }
    Image1->installEventFilter(this);
    new ScreenshotDrag(Image1, [this] { return m_shown.dragged(isCapturing()); });

    DirectoryListBox1->setPathLabel(LabelPath);
    Reports::guarded(this, [&] { DirectoryListBox1->setDirectory(QDir::currentPath()); });
    // The first frame shows the folder's volume; the others, as many as the machine has
    // mounts, are listed after it.
    DriveComboBox1->setVolumes(DriveComboBox::volumeOf(DirectoryListBox1->directory()));
    DriveComboBox1->setDirectoryList(DirectoryListBox1);

    m_status = new CaptureStatusLine(Label2, this);
    m_session = new CaptureSession([this](const PasswordRequest &request) {
        m_status->showAskingPassword();
        const PasswordAnswer answer = Reports::askPassword(this, request);
        if (answer.choice != PasswordAnswer::Choice::Cancel)
            showRunning();
        return answer;
    }, this);
    m_session->setDevicePrompt([this](const DeviceRequest &request) {
        m_status->showAskingDevice();
        const std::optional<QString> pin = Reports::askDevice(this, request);
        if (pin)
            showRunning();
        return pin;
    });
    connect(m_session, &CaptureSession::output, Memo1, &LoaderLogView::append);
    connect(m_session, &CaptureSession::outputEnded, Memo1, &LoaderLogView::endRun);
    connect(m_session, &CaptureSession::decoded, this, &TForm_Main::showPicture);
    // Every capture is a series', a single one of one shot.
    m_series = new CaptureSeries(m_session, this);
    connect(m_series, &CaptureSeries::shotStarted, this, &TForm_Main::showRunning);
    connect(m_series, &CaptureSeries::waiting, this, [this](int next, int seconds) {
        m_status->showSeriesWaiting(next - 1, m_series->plan().count, seconds);
    });
    connect(m_series, &CaptureSeries::shotEnded, this, &TForm_Main::takeOutcome);
    connect(m_series, &CaptureSeries::finished, this, &TForm_Main::captureFinished);
    connect(m_session, &CaptureSession::devicesListed, this, &TForm_Main::devicesListed);
    connect(LabelDevice, &DeviceLine::chooseRequested, this, &TForm_Main::chooseDevice);

    connect(ButtonSnap, &QPushButton::clicked, this, &TForm_Main::ButtonSnapClick);
    connect(ButtonDesktop, &QPushButton::clicked, this, &TForm_Main::ButtonDesktopClick);
    connect(ButtonSeries, &QPushButton::clicked, this, &TForm_Main::ButtonSeriesClick);
    connect(EditSnapName, &QLineEdit::textChanged, this, &TForm_Main::EditSnapNameChange);
    connect(DirectoryListBox1, &DirectoryListBox::changed, this, &TForm_Main::DirectoryListBox1Change);
    connect(ComboFormat, &QComboBox::currentIndexChanged, this, &TForm_Main::ComboFormatChange);
    connect(CheckAutoCopy, &QCheckBox::toggled, this, &TForm_Main::CheckAutoCopyClick);

    move(DesignPosition);
    FormCreate();
    m_status->showIdle(format());
}

TForm_Main::~TForm_Main()
{
    FormClose();
}

bool TForm_Main::event(QEvent *event)
{
    // What the first frame does not show waits until that frame is on the screen.
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, &TForm_Main::afterFirstFrame);
    }
    return QWidget::event(event);
}

void TForm_Main::afterFirstFrame()
{
    // Decoding the icon and finding the drives' icons in the icon theme take a quarter
    // of the start-up's work; the window manager takes the icon just as well later.
    setWindowIcon(QIcon(QStringLiteral(":/icons/kestrix.xpm")));
    if (!DriveComboBox::DriveLetters) // the drive letters are all there already
        DriveComboBox1->setVolumes(DriveComboBox::mountedVolumes(DirectoryListBox1->directory()));
    DriveComboBox1->showIcons();
    // Reading the USB devices' descriptors waits for the first frame too.
    m_usbWatch = new UsbWatch(QString(), this);
    connect(m_usbWatch, &UsbWatch::pluggedIn, LabelDevice, [this] { LabelDevice->showPlugged(true); });
    connect(m_usbWatch, &UsbWatch::pluggedOut, LabelDevice, [this] { LabelDevice->showPlugged(false); });
}

QPoint TForm_Main::centredPosition(const QSize &screen, const QSize &window)
{
    // C++ division truncates toward zero, as the placement rule asks.
    return QPoint(screen.width() / 2 - window.width() / 2, screen.height() / 2 - window.height() / 2);
}

void TForm_Main::FormCreate()
{
    // A failing step skips the rest: the window then opens at its design position.
    Reports::guarded(this, [&] {
        loadSettings();
        centreOnScreen();
    });
}

void TForm_Main::loadSettings()
{
    const StoredChoices::Choices stored = StoredChoices::read();
    if (stored.unreadable)
        Reports::showError(this, *stored.unreadable);
    if (stored.folder) {
        try {
            DirectoryListBox1->setDirectory(*stored.folder);
        } catch (const KestrixError &error) {
            // The rest still loads; the stored folder stays stored until the user picks another.
            m_folderNotice = new FolderNotice(this, *stored.folder, DirectoryListBox1->directory(), error.message());
        }
    }
    if (stored.nameStored)
        EditSnapName->setText(stored.name);
    // Set last, so that the name field's change cannot leave the counter at 0. A stored
    // counter that is no number is reported and counts as 0; its text stays until a capture.
    m_counter = stored.counter;
    if (!stored.counterError.isEmpty())
        Reports::showError(this, stored.counterError);
    LabelDevice->showDevice({DeviceChoice::remembered(), QString()});
    // Shown, not written back: a store without "format" stays without it.
    const QSignalBlocker quiet(ComboFormat);
    ComboFormat->setCurrentIndex(ComboFormat->findData(int(SaveFormat::stored())));
    const QSignalBlocker quietCopy(CheckAutoCopy);
    CheckAutoCopy->setChecked(StoredChoices::autoCopy());
}

void TForm_Main::dismissFolderNotice()
{
    if (!m_folderNotice)
        return;
    m_folderNotice->remove();
    m_folderNotice = nullptr;
}

void TForm_Main::removeLeftoverParts()
{
    const QString folder = DirectoryListBox1->directory();
    if (folder.isEmpty() || folder == m_partsCheckedIn)
        return;
    m_partsCheckedIn = folder;
    ScreenshotSaver::removeLeftoverParts(folder);
}

void TForm_Main::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(centredPosition(screen->geometry().size(), frameGeometry().size()));
}

QMenu *TForm_Main::makeScreenshotMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const ShownScreenshot::Offers offers = m_shown.offers(isCapturing());
    menu->addAction(QStringLiteral("复制图片"), this, &TForm_Main::copyScreenshot)->setEnabled(offers.copy);
    if (offers.saveUnsaved)
        menu->addAction(QStringLiteral("保存这张截图"), this, &TForm_Main::saveShownScreenshot)->setEnabled(offers.saveUnsavedNow);
    menu->addAction(QStringLiteral("打开图片"), this, &TForm_Main::openScreenshot)->setEnabled(offers.open);
    menu->addAction(QStringLiteral("打开所在文件夹"), this, &TForm_Main::openScreenshotFolder)->setEnabled(offers.open);
    menu->addAction(QStringLiteral("另存为 PNG（无损）"), this, &TForm_Main::saveScreenshotAsPng)->setEnabled(offers.savePng);
    return menu;
}

bool TForm_Main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick && !m_shown.path().isEmpty()) {
        openScreenshot();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_Main::copyScreenshot()
{
    QGuiApplication::clipboard()->setImage(m_shown.picture());
}

void TForm_Main::openScreenshot()
{
    Reports::guarded(this, [&] { DesktopOpener::openFile(m_shown.path()); });
}

void TForm_Main::openScreenshotFolder()
{
    Reports::guarded(this, [&] { DesktopOpener::openFolder(QFileInfo(m_shown.path()).absolutePath()); });
}

void TForm_Main::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TForm_Main::FormClose()
{
    // Closing says nothing of the series it ends.
    m_series->disconnect(this);
    m_series->stop();
    m_session->stop();
}

void TForm_Main::DirectoryListBox1Change()
{
    Reports::guarded(this, [&] {
        SaveTarget::storeFolder(DirectoryListBox1->directory());
        dismissFolderNotice();
    });
    removeLeftoverParts();
    if (m_shown.isUnsaved() && !isCapturing())
        m_status->showSaveOffer(DirectoryListBox1->directory());
}

void TForm_Main::ButtonDesktopClick()
{
    const QString desktop = SaveTarget::desktopFolder();
    // Nothing to choose: the folder, the stored one and its notice stay as they are.
    if (desktop.isEmpty()) {
        Reports::showMessage(this, SaveTarget::noDesktopText());
        return;
    }
    Reports::guarded(this, [&] {
        DirectoryListBox1->setDirectory(desktop);
        SaveTarget::storeFolder(DirectoryListBox1->directory());
        dismissFolderNotice();
    });
}

void TForm_Main::EditSnapNameChange()
{
    Reports::guarded(this, [&] { SaveTarget::storeName(EditSnapName->text(), m_counter); });
}

void TForm_Main::ButtonSnapClick()
{
    if (isCapturing())
        return;
    setWaiting(Waiting::Capture);
    m_series->start(captureRequest(), CaptureSeries::Plan::single());
}

CaptureRequest TForm_Main::captureRequest() const
{
    CaptureRequest request;
    request.folder = DirectoryListBox1->directory();
    request.name = EditSnapName->text();
    request.format = format();
    request.timeoutMs = m_timeoutMs;
    request.counter = m_counter;
    return request;
}

void TForm_Main::keyPressEvent(QKeyEvent *event)
{
    // Esc calls off a running capture, a series or a listing, wherever the focus is: no
    // control takes it then.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isCapturing()) {
        if (m_series->isRunning())
            m_series->stop();
        else
            m_session->cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm_Main::showPicture(const QImage &picture)
{
    Image1->setPicture(picture);
    m_shown.showDecoded(picture);
}

void TForm_Main::takeOutcome(const CaptureSession::Outcome &outcome)
{
    m_counter = outcome.counter;
    if (!outcome.device.pin.isEmpty())
        LabelDevice->showDevice(outcome.device);
    if (!outcome.picture.isNull())
        m_shown.setMetadata(outcome.metadata());
    if (outcome.kind == CaptureSession::Outcome::Kind::Saved)
        screenshotSaved(outcome.picture, {outcome.path, outcome.paths, outcome.number});
}

void TForm_Main::captureFinished(const CaptureSeries::Result &result)
{
    using Kind = CaptureSession::Outcome::Kind;
    const CaptureSession::Outcome &last = result.last;
    const bool single = result.plan.isSingle();
    // The user's own Cancel in the password dialog stops a capture quietly; a password a
    // series could not ask for again does not.
    const bool cancelledPassword = last.kind == Kind::PasswordUnanswered && last.passwordQuestions > 0
                                && last.unanswered.why != PasswordRequest::Why::Rejected;
    const bool failed = result.end == CaptureSeries::Result::End::Failed && !cancelledPassword;
    const bool unstored = result.end == CaptureSeries::Result::End::NumberNotStored;
    // The line stops counting behind the box: how it ended is said now.
    if (!single) {
        m_status->showSeriesEnded(CaptureStatusLine::seriesEndedText(result.end != CaptureSeries::Result::End::Done,
                                                                     failed ? result.shots : 0, unstored ? result.shots : 0,
                                                                     result.saved,
                                                                     result.skipped, result.saved > 0 ? m_shown.savedText() : QString()));
        ButtonSeries->setText(QStringLiteral("连续抓图…"));
    } else if (last.kind != Kind::Saved) {
        showUnsavedOutcome(last.kind, result.lastScreenCame);
    }
    if (failed)
        reportFailure(result);
    for (qsizetype i = 0; i < result.warnings.size(); ++i) {
        const CaptureSession::Failure &warning = result.warnings.at(i);
        // The number's warning is the stopping shot's last one: it says why the series ended.
        const QString where = unstored && i == result.warnings.size() - 1
            ? QStringLiteral("连续抓图在第 %1 张后停止了：这一张的编号没能存进设置。\n").arg(result.shots)
            : QString();
        // Only the settings behind a saved screenshot: nothing of the screen was lost.
        if (!single || last.kind == Kind::Saved)
            Reports::showWarning(this, where + warning.text, warning.details);
        else
            report(warning);
    }
    setWaiting(Waiting::Nothing);
    if (!single) {
        emit seriesEnded();
        return;
    }
    emit captureEnded();
}

void TForm_Main::screenshotSaved(const QImage &picture, const ScreenshotSaver::Saved &saved)
{
    m_shown.saved(picture, saved);
    showSavedPaths();
    if (CheckAutoCopy->isChecked())
        copyScreenshot();
}

void TForm_Main::showRunning()
{
    if (isCapturingSeries())
        m_status->showSeriesShot(m_series->shot(), m_series->plan().count);
    else
        m_status->showRunning();
}

void TForm_Main::ButtonSeriesClick()
{
    if (m_series->isRunning()) {
        m_series->stop();
        return;
    }
    if (m_session->isRunning())
        return;
    const std::optional<CaptureSeries::Plan> plan = Reports::askSeries(this, m_seriesPlan);
    if (!plan)
        return;
    m_seriesPlan = *plan;
    const CaptureRequest request = captureRequest();
    ButtonSeries->setText(QStringLiteral("停止连续抓图"));
    setWaiting(Waiting::Series);
    m_series->start(request, m_seriesPlan);
}

void TForm_Main::setWaiting(Waiting what)
{
    const bool waiting = what != Waiting::Nothing;
    // During a series 连续抓图… is the way to stop it.
    const bool seriesButtonWaits = waiting && what != Waiting::Series;
    const std::initializer_list<QWidget *> waits{ButtonSnap, EditSnapName, DriveComboBox1, DirectoryListBox1, ButtonDesktop,
                                                 ComboFormat, LabelDevice, ButtonSeries};
    // Disabled with the focus, a control would hand it to the next one, where keys pressed
    // meanwhile change what they should not (the name field with its text selected, the
    // autocopy box). The window holds it, where keys change nothing, and the control gets it
    // back at the end, unless the user put it elsewhere. Also while the window is not active.
    QWidget *focused = focusWidget();
    if (waiting && focused && std::find(waits.begin(), waits.end(), focused) != waits.end()
        && (focused != ButtonSeries || seriesButtonWaits)) {
        m_focusHeld = focused;
        setFocus(Qt::OtherFocusReason);
    }
    for (QWidget *control : waits)
        control->setEnabled(control == ButtonSeries ? !seriesButtonWaits : !waiting);
    if (!waiting && m_focusHeld) {
        if (!focusWidget() || focusWidget() == this)
            m_focusHeld->setFocus(Qt::OtherFocusReason);
        m_focusHeld = nullptr;
    }
    // Between a series' shots there is nothing to wait for.
    if (waiting && what != Waiting::Series)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TForm_Main::reportFailure(const CaptureSeries::Result &result)
{
    const CaptureSession::Outcome &last = result.last;
    const QString where = result.plan.isSingle() ? QString() : result.stoppedAtText() + QStringLiteral("。\n");
    if (last.kind != CaptureSession::Outcome::Kind::PasswordUnanswered) {
        CaptureSession::Failure failure = last.failure;
        failure.text = where + failure.text;
        report(failure);
        return;
    }
    const QString text = last.unanswered.why == PasswordRequest::Why::Rejected
        ? passwordUnansweredText(last.unanswered)
        : QStringLiteral("这一张设备又要密码。连续抓图只问一次密码，这次没有再问，也没有向设备发送密码。");
    Reports::showMessage(this, where + text, last.failure.details);
}

void TForm_Main::showSavedPaths()
{
    m_status->showSaved(m_shown.savedText());
}

SaveFormat::Format TForm_Main::format() const
{
    return SaveFormat::Format(ComboFormat->currentData().toInt());
}

void TForm_Main::ComboFormatChange()
{
    m_status->showIdle(format());
    Reports::guarded(this, [&] { SaveFormat::store(format()); });
}

void TForm_Main::CheckAutoCopyClick()
{
    Reports::guarded(this, [&] { StoredChoices::storeAutoCopy(CheckAutoCopy->isChecked()); });
}

void TForm_Main::saveScreenshotAsPng()
{
    if (m_shown.path().isEmpty())
        return;
    Reports::guarded(this, [&] {
        m_shown.savePngBeside();
        showSavedPaths();
    });
}

void TForm_Main::saveShownScreenshot()
{
    if (!m_shown.isUnsaved() || isCapturing())
        return;
    Reports::guarded(this, [&] {
        const UnsavedScreen::Result result =
            m_shown.saveUnsaved(format(), DirectoryListBox1->directory(), EditSnapName->text(), m_counter);
        m_counter = result.counter;
        screenshotSaved(m_shown.picture(), result.saved);
        if (!result.unstored.isEmpty())
            Reports::showWarning(this, ScreenshotSaver::numberUnstoredText(m_shown.path(), result.unstored));
    });
}

void TForm_Main::report(const CaptureSession::Failure &failure)
{
    if (failure.kind == CaptureSession::Failure::Kind::Error)
        Reports::showError(this, failure.text, failure.details);
    else
        Reports::showMessage(this, failure.text, failure.details);
}

void TForm_Main::showUnsavedOutcome(CaptureSession::Outcome::Kind kind, bool screenCame)
{
    using Kind = CaptureSession::Outcome::Kind;
    if (screenCame) {
        m_status->showUnsaved();
        return;
    }
    const bool calledOff = kind == Kind::Cancelled || kind == Kind::PasswordUnanswered;
    m_status->showEnded(calledOff ? CaptureStatusLine::Ending::Cancelled : CaptureStatusLine::Ending::Failed,
                        CaptureStatusLine::shownText(m_shown.path(), !m_shown.picture().isNull()));
}

void TForm_Main::chooseDevice()
{
    if (isCapturing())
        return;
    setWaiting(Waiting::Capture);
    m_session->listDevices(m_timeoutMs);
}

void TForm_Main::devicesListed(const DeviceListing &result)
{
    setWaiting(Waiting::Nothing);
    if (result.cancelled)
        return;
    if (!result.failure.isEmpty()) {
        Reports::showError(this, result.failure);
        return;
    }
    if (result.devices.isEmpty()) {
        // The user is in 选择设备… already: the cable and the power are what is left to check.
        const FailureCause::Cause why = result.whyNone();
        Reports::showMessage(this, why == FailureCause::Cause::NoDevice ? QStringLiteral("找不到设备：请检查 usb 线是否插好、设备是否开机。")
                                                                        : FailureCause::message(why),
                             result.details);
        return;
    }
    DeviceRequest request;
    request.devices = DeviceList::withFirst(result.devices, LabelDevice->device().pin);
    request.unopenable = result.unopenable;
    request.unreadable = result.unreadable;
    request.onlyChoosing = true;
    const std::optional<QString> pin = Reports::askDevice(this, request);
    if (!pin)
        return;
    const auto chosen = std::find_if(result.devices.cbegin(), result.devices.cend(),
                                     [&](const Device &d) { return DeviceList::samePin(d.pin, *pin); });
    if (chosen == result.devices.cend())
        return;
    Reports::guarded(this, [&] { DeviceChoice::remember(chosen->pin); });
    LabelDevice->showDevice(*chosen);
}
