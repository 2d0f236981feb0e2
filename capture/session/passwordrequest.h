#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Why the device password is asked for, and what the asker may tell the user.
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
    QString pin;             // the device that asks, when known
    QString description;     // what the loader calls it, when known

    bool operator==(const PasswordRequest &) const = default;
};

// What the user answered: Cancel, a typed password, or (asked before the loader runs) a
// deliberate capture without one, which gives the loader no password at all.
struct PasswordAnswer
{
    enum class Choice { Cancel, Password, WithoutPassword };
    Choice choice = Choice::Cancel;
    QString password; // the typed one; never empty for Password

    PasswordAnswer() = default;
    PasswordAnswer(std::nullopt_t) {}
    PasswordAnswer(const QString &typed) : choice(Choice::Password), password(typed) {}
    static PasswordAnswer withoutPassword()
    {
        PasswordAnswer answer;
        answer.choice = Choice::WithoutPassword;
        return answer;
    }
};

// What a front end tells the user when it asks for the password; `withoutPassword` says how
// to capture without one there (the dialog's button, the command line's option).
QStringList passwordRequestTexts(const PasswordRequest &request, const QString &withoutPassword);

// What a front end tells the user of a capture that ended without the password `request`
// asked for: that the device wants one, or rejected the one sent, and its tries left.
QString passwordUnansweredText(const PasswordRequest &request);
