#pragma once

#include "app/devicedialog.h"
#include "app/passworddialog.h"
#include "capture/session/captureseries.h"
#include "common/fullstop.h"
#include "common/version.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

// The two ways a failure reaches the user: the message box (no icon) and the
// standard error report (the error icon, a full stop added where needed).
namespace Reports {

inline constexpr const char *AppTitle = KESTRIX_TITLE;

enum class Kind { Message, Warning, Error };

struct Report
{
    Kind kind = Kind::Message;
    QString caption;
    QString text;
    QString details; // the loader's output, behind a disclosure; empty for none
};

// The text the standard error report shows (common/fullstop.h).
using ::withFullStop;

void showMessage(QWidget *parent, const QString &text, const QString &details = QString());
void showError(QWidget *parent, const QString &message, const QString &details = QString());
// Done, but not all of it: the warning icon, the full stop as in the error report.
void showWarning(QWidget *parent, const QString &message, const QString &details = QString());

// Runs one handler and reports whatever it throws: the project's own error with its
// text, any other standard exception with its text, anything else with an empty one.
void guarded(QWidget *parent, const std::function<void()> &handler, const QString &details = QString());

// The dialog a report is shown in, its buttons in Qt's own words (common/qttranslations.h).
// A long text wraps inside it, even a name or path with no blank in it.
std::unique_ptr<QMessageBox> makeBox(QWidget *parent, const Report &report);

// Tests take the reports here instead of a modal dialog. Pass an empty function to restore.
void setHook(std::function<void(const Report &)> hook);

// Asks for the device password in a modal dialog.
PasswordAnswer askPassword(QWidget *parent, const PasswordRequest &request);

// Tests answer the password dialog here. Pass an empty function to restore.
void setPasswordHook(std::function<PasswordAnswer(const PasswordRequest &)> hook);

// Asks which plugged-in device to capture in a modal dialog: its PIN, or nothing when the
// user cancels.
std::optional<QString> askDevice(QWidget *parent, const DeviceRequest &request);

// Tests answer the device dialog here. Pass an empty function to restore.
void setDeviceHook(std::function<std::optional<QString>(const DeviceRequest &)> hook);

// Asks how to capture a series, starting from `plan`, in a modal dialog: nothing when the
// user cancels.
std::optional<CaptureSeries::Plan> askSeries(QWidget *parent, const CaptureSeries::Plan &plan);

// Tests answer the series dialog here. Pass an empty function to restore.
void setSeriesHook(std::function<std::optional<CaptureSeries::Plan>(const CaptureSeries::Plan &)> hook);

}
