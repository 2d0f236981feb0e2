#pragma once

#include <QValidator>

// Keeps a field to one line of text: line breaks, tabs and the other control characters
// that a paste, a drop or a stored value would bring in are dropped as they arrive, so
// they never reach a file name.
class OneLineValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    // The text without them.
    static QString oneLine(const QString &text);

    State validate(QString &input, int &pos) const override;
};
