#pragma once

#include "capture/session/passwordrequest.h"

#include <QDialog>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the device password: a masked field, the tries left when known, and the
// warning that a wrong password uses up a try and the device erases itself after its last.
// OK ("抓图") waits for a typed password. Asked before the loader runs, the dialog also
// offers to capture without one ("不用密码抓图"), a button of its own that Enter never
// presses: a device whose password was taken off needs none, and a reflex Enter on an
// empty field must not spend a try.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // The dialog's result when the user chose to capture without a password.
    static constexpr int WithoutPassword = 2;

    PasswordDialog(const PasswordRequest &request, QWidget *parent = nullptr);

    // The texts shown above the field, top to bottom.
    static QStringList texts(const PasswordRequest &request);

    // Takes the typed password out of the field, leaving it empty.
    QString takePassword();

    QPushButton *okButton() const;
    // Nothing when the request offers no capture without a password.
    QPushButton *withoutPasswordButton() const { return m_without; }

private:
    QLineEdit *m_field;
    QDialogButtonBox *m_buttons;
    QPushButton *m_without = nullptr;
};
