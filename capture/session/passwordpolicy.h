#pragma once

#include "capture/loader/failurecause.h"
#include "capture/session/passwordrequest.h"

#include <QMap>
#include <QString>

#include <optional>

// Who may be sent which password, and when the user is asked: no loader, no window, no
// settings. The session tells it what happens (a capture begins, the user answers, a
// loader run ends) and carries out the action it gets back.
//
// Everything is kept per device, by PIN; the empty PIN is a device the loader did not
// name. A password is kept only once its device took it, and only for a device known by
// its PIN: it is then sent with that PIN alone, so a device swapped in on the same cable
// is not found by the loader and gets nothing. Within a series of shots, where the loader
// names no device (JavaLoader), the one password the unnamed device took is kept for the
// series' later shots: a device swapped in gets it once, and a rejected one is forgotten. A device that asked for a password at an
// earlier capture (the flag, stored by the session) is asked before the loader runs; a
// device a loader said has fewer than 3 tries left is not run again.
class PasswordPolicy
{
public:
    PasswordPolicy() = default;
    PasswordPolicy(const PasswordPolicy &) = delete;
    PasswordPolicy &operator=(const PasswordPolicy &) = delete;
    ~PasswordPolicy() { forget(); }

    struct Action
    {
        enum class Kind {
            Run,        // run the loader for `pin`, with `password` (empty: none at all)
            Ask,        // ask the user for `pin`'s password: `request`
            Refuse,     // too few tries are known to be left: end, nothing run, nothing sent
            TooFew,     // the loader found too few tries left: end with its word
            Unanswered, // the device wants a password the user did not give: end
            Captured,   // the run went through: nothing more to do
            Other,      // the run failed for another reason: the session words it
        };
        Kind kind = Kind::Other;
        QString pin;
        QString password;
        PasswordRequest request; // Ask, Unanswered: what was (or would have been) asked
        // The ask-first flag of `pin` as it is to be stored now; nothing when it stays.
        std::optional<bool> storeAsked;

        bool operator==(const Action &) const = default;
    };

    // How a loader run ended, as the session read it.
    struct RunEnd
    {
        FailureCause::Cause cause = FailureCause::Cause::None; // None: the screen came
        int triesLeft = -1;
        QString reachedPin; // the device the loader named; empty when it named none
    };

    // A capture of `pin` (empty: whichever device is plugged in) begins; `storedAsked` is
    // that device's flag as stored. Without a PIN it goes to the device a password is kept
    // for, if any. A password `given` for this capture is sent on its first run.
    Action begin(const QString &pin, bool storedAsked, QString given = QString());
    // The user's answer to the last Ask.
    Action answered(PasswordAnswer answer);
    // The loader run of the last Run has ended.
    Action runEnded(const RunEnd &end);

    // While on, a password a device the loader did not name took is kept for the next
    // captures (a series' shots); off forgets it.
    void keepUnnamed(bool keep);

    bool tooFewTries(const QString &pin) const;
    bool keeps(const QString &pin) const;
    // What this capture sent: typed passwords, and whether the device counted a run that
    // gave it none (an unpatched loader answers with an empty one) as a wrong try.
    int passwordsSent() const { return m_sent; }
    bool emptyCounted() const { return m_emptyCounted; }
    // The device the running capture goes to.
    const QString &pin() const { return m_pin; }
    // Describes a device in the requests that name it.
    void describe(const QString &pin, const QString &description);
    QString description(const QString &pin) const { return m_devices.value(key(pin)).description; }

    // Wipes every password.
    void forget();

private:
    struct DeviceState
    {
        QString password; // the kept one: its device took it
        bool tooFewTries = false;
        QString description;
    };
    static QString key(const QString &pin);
    DeviceState &state(const QString &pin) { return m_devices[key(pin)]; }
    PasswordRequest requestFor(PasswordRequest::Why why, int triesLeft = -1) const;
    Action run(const QString &password);
    static void wipe(QString &secret);

    QMap<QString, DeviceState> m_devices;
    QString m_pin;           // the running capture's device
    QString m_pending;       // the password the running loader was given
    bool m_runHadPassword = false;
    bool m_keepUnnamed = false;
    PasswordRequest m_asked; // the last request
    int m_sent = 0;
    bool m_emptyCounted = false;
};
