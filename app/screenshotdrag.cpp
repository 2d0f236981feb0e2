/*
 * Turns a left-button press and enough movement on the preview label into a copy drag of the
 * screenshot. The event filter keeps the press position between events; once the pointer has moved
 * far enough, start() asks the source for the content, packs it as mime data and runs the drag or
 * hands it to the hook. Of the preview's events, only the move that starts a drag is kept from the
 * label.
 */
#include "app/screenshotdrag.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

namespace {

ScreenshotDrag::Hook &hook()
{
    static ScreenshotDrag::Hook instance;
    return instance;
}

// Under the pointer while dragging: the preview, smaller, so the drop target stays visible.
constexpr QSize ThumbnailBox(120, 80);

} // namespace

ScreenshotDrag::ScreenshotDrag(QLabel *preview, Source source)
    : QObject(preview), m_preview(preview), m_source(std::move(source))
{
    preview->installEventFilter(this);
}

std::unique_ptr<QMimeData> ScreenshotDrag::mimeData(const Content &content)
{
    auto data = std::make_unique<QMimeData>();
    // Without a path there is no URL to offer, so a target that accepts only files finds nothing
    // to take.
    if (!content.path.isEmpty())
        data->setUrls({QUrl::fromLocalFile(content.path)});
    data->setImageData(content.picture);
    return data;
}

void ScreenshotDrag::setHook(Hook newHook)
{
    hook() = std::move(newHook);
}

bool ScreenshotDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_preview)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            m_pressedAt = mouse->position().toPoint();
        else
            m_pressedAt.reset();
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressedAt)
            break;
        // The Manhattan length adds both axes: with a start distance of 10, 6 right and 4 down is
        // enough.
        if ((mouse->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            break;
        // One press, one drag: the moves after a refused one start none either.
        m_pressedAt.reset();
        start();
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        m_pressedAt.reset();
        break;
    default:
        break;
    }
    return false;
}

void ScreenshotDrag::start()
{
    const std::optional<Content> content = m_source();
    if (!content || content->picture.isNull())
        return;
    auto *drag = new QDrag(m_preview);
    // The drag takes ownership of the mime data, hence the release().
    drag->setMimeData(mimeData(*content).release());
    const QPixmap shown = m_preview->pixmap();
    if (!shown.isNull()) {
        // The sizes are equal only when the preview already fits the box: 100x60 stays as it is,
        // 240x80 shrinks to 120x40.
        const QPixmap thumbnail = shown.size().boundedTo(ThumbnailBox) == shown.size()
            ? shown
            : shown.scaled(ThumbnailBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        drag->setPixmap(thumbnail);
        drag->setHotSpot(QPoint(thumbnail.width() / 2, thumbnail.height() / 2));
    }
    if (hook()) {
        hook()(*drag, Actions);
        // Without exec() nothing else deletes the drag here before the preview, its parent, goes.
        drag->deleteLater();
        return;
    }
    drag->exec(Actions, Qt::CopyAction); // deletes the drag when it is over
}
