#include "app/onelinevalidator.h"

#include "target/savetarget.h"

QString OneLineValidator::oneLine(const QString &text)
{
    return SaveTarget::oneLineName(text);
}

QValidator::State OneLineValidator::validate(QString &input, int &pos) const
{
    // The field takes the text as changed here; the cursor keeps its place in it.
    const QString before = input.left(pos);
    input = oneLine(input);
    pos = int(oneLine(before).size());
    return Acceptable;
}
