/*
 * Shows the program's messages and asks its questions, each through a hook that, when set, takes
 * the place of the dialog. The three message functions fill a Report and pass it to show, which
 * runs the box made by makeBox. guarded feeds exceptions into the same path. The hooks are
 * process-wide and have no lock, so they belong to the GUI thread along with the dialogs.
 */
#include "app/reports.h"

#include "app/seriesdialog.h"
#include "common/kestrixerror.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>

#include <exception>

namespace {

// A static inside a function is constructed on first use, so the hook is ready even during the
// start-up of other statics. The returned reference lets the setter assign to it. The other hook
// functions work alike.
std::function<void(const Reports::Report &)> &hook()
{
    static std::function<void(const Reports::Report &)> instance;
    return instance;
}

constexpr QChar ZeroWidthSpace(0x200B);

// Qt wraps a label's lines only between words: a long name or path would run off the
// box. A zero-width space after every so many letters of a long run lets it wrap there.
QString wrappable(const QString &text)
{
    constexpr int Run = 16;
    QString out;
    out.reserve(text.size() + text.size() / Run);
    int run = 0;
    for (const QChar c : text) {
        out += c;
        if (c.isSpace() || c.script() == QChar::Script_Han)
            run = 0; // a line may break here anyway
        else if (++run >= Run && !c.isHighSurrogate()) {
            // A run of 40 letters gets a break after the 16th and the 32nd. When the 16th unit is
            // the first half of a surrogate pair, the break waits for the second half, since
            // splitting the pair would destroy the character.
            out += ZeroWidthSpace;
            run = 0;
        }
    }
    return out;
}

// What is copied from the box (its text selected, or the whole box) is the text as it
// was given: a path pasted elsewhere must not carry the spaces that let it wrap.
void copiesWithoutBreaks(QMessageBox *box, const QString &text)
{
    // With the box as context, the connection ends when the box is destroyed. The text is captured
    // by value because the box can outlive the report.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, box, [text](QClipboard::Mode mode) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        QString copied = clipboard->text(mode);
        // setText below raises this signal again; the second time no such space is left, and the
        // handler stops here.
        if (!copied.contains(ZeroWidthSpace))
            return;
        copied.remove(ZeroWidthSpace);
        // A selected part lies within the text, while a copy of the whole box has the text within
        // it. Anything else on the clipboard came from elsewhere and is left alone.
        if (text.contains(copied) || copied.contains(text))
            clipboard->setText(copied, mode);
    });
}

std::function<PasswordAnswer(const PasswordRequest &)> &passwordHook()
{
    static std::function<PasswordAnswer(const PasswordRequest &)> instance;
    return instance;
}

std::function<std::optional<CaptureSeries::Plan>(const CaptureSeries::Plan &)> &seriesHook()
{
    static std::function<std::optional<CaptureSeries::Plan>(const CaptureSeries::Plan &)> hook;
    return hook;
}

std::function<std::optional<QString>(const DeviceRequest &)> &deviceHook()
{
    static std::function<std::optional<QString>(const DeviceRequest &)> instance;
    return instance;
}

void show(QWidget *parent, const Reports::Report &report)
{
    if (hook()) {
        hook()(report);
        return;
    }
    Reports::makeBox(parent, report)->exec();
}

} // namespace

namespace Reports {

std::unique_ptr<QMessageBox> makeBox(QWidget *parent, const Report &report)
{
    const QMessageBox::Icon icon = report.kind == Kind::Error     ? QMessageBox::Critical
                                   : report.kind == Kind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::NoIcon;
    auto box = std::make_unique<QMessageBox>(icon, report.caption, wrappable(report.text), QMessageBox::Ok, parent);
    copiesWithoutBreaks(box.get(), report.text);
    // A path or message may hold characters such as "<", which automatic detection could take for
    // rich text.
    box->setTextFormat(Qt::PlainText);
    if (!report.details.isEmpty())
        box->setDetailedText(report.details);
    return box;
}

void showMessage(QWidget *parent, const QString &text, const QString &details)
{
    show(parent, Report{Kind::Message, QString::fromLatin1(AppTitle), text, details});
}

// Errors and warnings pass through withFullStop; a plain message is shown as given.
void showError(QWidget *parent, const QString &message, const QString &details)
{
    show(parent, Report{Kind::Error, QString::fromLatin1(AppTitle), withFullStop(message), details});
}

void showWarning(QWidget *parent, const QString &message, const QString &details)
{
    show(parent, Report{Kind::Warning, QString::fromLatin1(AppTitle), withFullStop(message), details});
}

// Runs the handler and reports what it throws, then returns normally. The caller gets no sign of a
// failure: a variable the handler was to set keeps its earlier value, as the exit status in main
// does.
void guarded(QWidget *parent, const std::function<void()> &handler, const QString &details)
{
    try {
        handler();
    } catch (const KestrixError &error) {
        showError(parent, error.message(), details);
    } catch (const std::exception &error) {
        showError(parent, QString::fromLocal8Bit(error.what()), details);
    } catch (...) {
        showError(parent, QString(), details);
    }
}

// An empty function removes the hook, and the real box is used again. The other setters behave the
// same way.
void setHook(std::function<void(const Report &)> newHook)
{
    hook() = std::move(newHook);
}

PasswordAnswer askPassword(QWidget *parent, const PasswordRequest &request)
{
    if (passwordHook())
        return passwordHook()(request);
    PasswordDialog dialog(request, parent);
    switch (dialog.exec()) {
    case QDialog::Accepted:
        // The text is taken out of the field before the dialog is destroyed.
        return dialog.takePassword();
    case PasswordDialog::WithoutPassword:
        return PasswordAnswer::withoutPassword();
    // Cancel, Escape and closing the window end here with a default-constructed answer.
    default:
        return {};
    }
}

void setPasswordHook(std::function<PasswordAnswer(const PasswordRequest &)> newHook)
{
    passwordHook() = std::move(newHook);
}

std::optional<QString> askDevice(QWidget *parent, const DeviceRequest &request)
{
    if (deviceHook())
        return deviceHook()(request);
    DeviceDialog dialog(request, parent);
    // Accepting without a chosen device counts as cancelling, so the dialog never yields an empty
    // string. A hook's answer is returned without this check.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenPin().isEmpty())
        return std::nullopt;
    return dialog.chosenPin();
}

void setDeviceHook(std::function<std::optional<QString>(const DeviceRequest &)> newHook)
{
    deviceHook() = std::move(newHook);
}

// The given plan only fills the dialog and stays unchanged; the edited one comes back on
// acceptance, and nullopt otherwise.
std::optional<CaptureSeries::Plan> askSeries(QWidget *parent, const CaptureSeries::Plan &plan)
{
    if (seriesHook())
        return seriesHook()(plan);
    SeriesDialog dialog(plan, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.plan();
}

void setSeriesHook(std::function<std::optional<CaptureSeries::Plan>(const CaptureSeries::Plan &)> newHook)
{
    seriesHook() = std::move(newHook);
}

} // namespace Reports
