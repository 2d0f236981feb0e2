#pragma once

#include "passwordrequest.h"

#include <QDialog>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks for the device password: a masked field, the tries left when known, and the
// warning that a wrong password uses up a try and the device erases itself after its last.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    PasswordDialog(const PasswordRequest &request, QWidget *parent = nullptr);

    // The texts shown above the field, top to bottom.
    static QStringList texts(const PasswordRequest &request);

    // Takes the typed password out of the field, leaving it empty.
    QString takePassword();

private:
    QLineEdit *m_field;
    QDialogButtonBox *m_buttons;
};
