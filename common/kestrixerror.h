#pragma once

#include <QString>
#include <stdexcept>

// The one error type of the program: it carries the text the user is shown.
class KestrixError : public std::runtime_error
{
public:
    explicit KestrixError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
