#include "capture/session/passwordpolicy.h"

#include "capture/loader/devicelist.h"

namespace {

// Below this many password tries both loaders refuse, and a device is near wiping itself.
constexpr int MinPasswordTries = 3;

} // namespace

QString PasswordPolicy::key(const QString &pin)
{
    return DeviceList::normalPin(pin);
}

void PasswordPolicy::wipe(QString &secret)
{
    // Filling a shared string would first copy it and blank only the copy, so a shared one is just
    // let go.
    if (secret.isDetached())
        secret.fill(QChar(u'\0'));
    secret.clear();
}

void PasswordPolicy::forget()
{
    // Only passwords go: descriptions and too-few-tries marks stay as long as the policy does.
    for (DeviceState &device : m_devices)
        wipe(device.password);
    wipe(m_pending);
}

void PasswordPolicy::keepUnnamed(bool keep)
{
    m_keepUnnamed = keep;
    if (!keep && m_devices.contains(QString()))
        wipe(state(QString()).password);
}

bool PasswordPolicy::tooFewTries(const QString &pin) const
{
    // value() gives a default state for an unknown PIN without adding an entry, where state()
    // would insert one.
    return m_devices.value(key(pin)).tooFewTries;
}

bool PasswordPolicy::keeps(const QString &pin) const
{
    return !key(pin).isEmpty() && !m_devices.value(key(pin)).password.isEmpty();
}

void PasswordPolicy::describe(const QString &pin, const QString &description)
{
    if (!key(pin).isEmpty())
        state(pin).description = description;
}

PasswordRequest PasswordPolicy::requestFor(PasswordRequest::Why why, int triesLeft) const
{
    PasswordRequest request;
    request.why = why;
    request.triesLeft = triesLeft;
    request.pin = key(m_pin);
    request.description = m_devices.value(key(m_pin)).description;
    return request;
}

PasswordPolicy::Action PasswordPolicy::run(const QString &password)
{
    wipe(m_pending);
    m_pending = password;
    m_runHadPassword = !password.isEmpty();
    // Counts kept passwords sent again as well as typed ones.
    if (m_runHadPassword)
        ++m_sent;
    Action action;
    action.kind = Action::Kind::Run;
    action.pin = m_pin;
    action.password = password;
    return action;
}

PasswordPolicy::Action PasswordPolicy::begin(const QString &pin, bool storedAsked, QString given)
{
    m_sent = 0;
    m_emptyCounted = false;
    wipe(m_pending);
    m_pin = key(pin);
    if (!given.isEmpty() && !tooFewTries(m_pin)) {
        Action action = run(given);
        wipe(given);
        return action;
    }
    wipe(given);
    if (m_pin.isEmpty()) {
        // The device a password is kept for, named: one swapped in is not found, and gets nothing.
        for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
            if (!it.key().isEmpty() && !it->password.isEmpty()) {
                m_pin = it.key();
                break;
            }
        }
        if (!m_pin.isEmpty())
            return run(m_devices.value(m_pin).password);
    }
    if (tooFewTries(m_pin)) {
        Action action;
        action.kind = Action::Kind::Refuse;
        action.pin = m_pin;
        return action;
    }
    if (keeps(m_pin))
        return run(m_devices.value(m_pin).password);
    if (m_pin.isEmpty() && m_keepUnnamed && !m_devices.value(m_pin).password.isEmpty())
        return run(m_devices.value(m_pin).password);
    if (storedAsked) {
        m_asked = requestFor(PasswordRequest::Why::AskedBefore);
        Action action;
        action.kind = Action::Kind::Ask;
        action.pin = m_pin;
        action.request = m_asked;
        return action;
    }
    return run(QString());
}

PasswordPolicy::Action PasswordPolicy::answered(PasswordAnswer answer)
{
    // Prepared up front: cancelling, an empty password and a WithoutPassword that was not on offer
    // all end with the last request.
    Action end;
    end.kind = Action::Kind::Unanswered;
    end.pin = m_pin;
    end.request = m_asked;
    switch (answer.choice) {
    case PasswordAnswer::Choice::Cancel:
        return end;
    case PasswordAnswer::Choice::WithoutPassword:
        // Offered only before the loader runs; after a run the device wants one.
        if (m_asked.why != PasswordRequest::Why::AskedBefore)
            return end;
        return run(QString());
    case PasswordAnswer::Choice::Password:
        break;
    }
    if (answer.password.isEmpty())
        return end; // nothing typed is no password to send
    Action action = run(answer.password);
    wipe(answer.password);
    return action;
}

PasswordPolicy::Action PasswordPolicy::runEnded(const RunEnd &end)
{
    using FailureCause::Cause;
    // A run given a PIN reached that device or none; one given none names what it reached.
    if (m_pin.isEmpty() && !key(end.reachedPin).isEmpty())
        m_pin = key(end.reachedPin);
    Action action;
    action.pin = m_pin;
    const bool hadPassword = m_runHadPassword;
    m_runHadPassword = false;
    switch (end.cause) {
    case Cause::None:
        action.kind = Action::Kind::Captured;
        if (hadPassword) {
            // Kept only for a device known by its PIN, nothing else tells it from another; or
            // for the shots of one series.
            if ((!m_pin.isEmpty() || m_keepUnnamed) && state(m_pin).password != m_pending) {
                wipe(state(m_pin).password);
                state(m_pin).password = m_pending;
            }
            action.storeAsked = true;
        } else {
            action.storeAsked = false;
        }
        wipe(m_pending);
        return action;
    case Cause::PasswordWanted:
    case Cause::PasswordRejected:
        break;
    case Cause::TooFewTries:
        state(m_pin).tooFewTries = true;
        wipe(state(m_pin).password);
        wipe(m_pending);
        action.kind = Action::Kind::TooFew;
        action.storeAsked = true;
        return action;
    default:
        wipe(m_pending);
        action.kind = Action::Kind::Other;
        return action;
    }
    wipe(m_pending);
    action.storeAsked = true;
    if (hadPassword)
        wipe(state(m_pin).password); // the device has it no more
    else if (end.cause == Cause::PasswordRejected)
        m_emptyCounted = true;
    if (end.triesLeft >= 0 && end.triesLeft < MinPasswordTries) {
        // The loader counted them: one more wrong password could wipe the device.
        state(m_pin).tooFewTries = true;
        action.kind = Action::Kind::TooFew;
        return action;
    }
    PasswordRequest request = requestFor(hadPassword ? PasswordRequest::Why::Rejected : PasswordRequest::Why::Wanted,
                                         end.triesLeft);
    request.triedEmpty = !hadPassword && end.cause == Cause::PasswordRejected;
    m_asked = request;
    action.kind = Action::Kind::Ask;
    action.request = request;
    return action;
}
