/*
 * Adds one wrapping label per text to the layout, in order; the dialog owns the labels as their
 * parent.
 */
#include "app/dialogtexts.h"

#include <QLabel>
#include <QVBoxLayout>

void addDialogTexts(QWidget *dialog, QVBoxLayout *layout, const QStringList &texts)
{
    for (const QString &text : texts) {
        auto *label = new QLabel(text, dialog);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
}
