/*
 * Appends a coloured label below the window's current bottom edge and enlarges the fixed window
 * size to match. Bands stack in order of creation, and remove closes the gap using their y
 * positions.
 */
#include "app/noticeband.h"

#include <QPalette>

namespace {

constexpr int Margin = 6;

} // namespace

NoticeBand::NoticeBand(QWidget *window, const QString &text, QColor background, QColor foreground, int height)
    : QLabel(text, window)
{
    setTextFormat(Qt::PlainText);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, foreground);
    setPalette(pal);
    setAutoFillBackground(true);
    const QSize size = window->size();
    if (height == 0) {
        // Wrapping and margins both affect heightForWidth, so they are set before it is asked.
        setWordWrap(true);
        setContentsMargins(Margin, 2, Margin, 2);
        height = heightForWidth(size.width());
    }
    setGeometry(0, size.height(), size.width(), height);
    window->setFixedSize(size.width(), size.height() + height);
}

void NoticeBand::remove()
{
    QWidget *window = parentWidget();
    for (NoticeBand *other : window->findChildren<NoticeBand *>(Qt::FindDirectChildrenOnly))
        if (other != this && other->y() > y())
            other->move(other->x(), other->y() - height());
    window->setFixedSize(window->width(), window->height() - height());
    // deleteLater waits for the event loop; hiding takes the band off the screen at once.
    hide();
    deleteLater();
}
