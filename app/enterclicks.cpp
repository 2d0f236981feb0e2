/*
 * Turns a plain Enter press on a button into click() through an event filter, which is the
 * button's child and is destroyed with it.
 */
#include "app/enterclicks.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace {

class Filter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter and the
        // like pass through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Repeats are swallowed without a click.
        if (!key->isAutoRepeat())
            static_cast<QAbstractButton *>(watched)->click();
        return true;
    }
};

} // namespace

namespace EnterClicks {

void install(QAbstractButton *button)
{
    button->installEventFilter(new Filter(button));
}

} // namespace EnterClicks
