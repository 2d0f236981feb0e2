#pragma once

#include <QDialog>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// What the password dialog is asked for.
struct PasswordRequest
{
    enum class Why {
        AskedBefore, // the device asked at an earlier capture: ask before the loader runs
        Wanted,      // the loader asks for it now
        Rejected,    // the device rejected the last password typed
    };
    Why why = Why::Wanted;
    int triesLeft = -1;      // as the loader said; -1 when it did not
    bool triedEmpty = false; // the device counted the loader's empty password as a wrong one
};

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
