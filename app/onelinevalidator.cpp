#include "app/onelinevalidator.h"

namespace {

bool breaksTheLine(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control: // C0, DEL, C1: tab, line feed, carriage return among them
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString OneLineValidator::oneLine(const QString &text)
{
    QString out = text;
    out.removeIf(breaksTheLine);
    return out;
}

QValidator::State OneLineValidator::validate(QString &input, int &pos) const
{
    // The field takes the text as changed here; the cursor keeps its place in it.
    const QString before = input.left(pos);
    input = oneLine(input);
    pos = int(oneLine(before).size());
    return Acceptable;
}
