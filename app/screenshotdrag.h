#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDrag;
class QLabel;
class QMimeData;

// Dragging the preview out: into a file manager, a document or a chat window. A saved
// screenshot goes as its file and its pixels, an unsaved screen as its pixels only. Always
// a copy: a file manager must never take the screenshot away from its folder.
class ScreenshotDrag : public QObject
{
    Q_OBJECT

public:
    struct Content
    {
        QImage picture;
        QString path; // the saved file; empty: the picture alone
    };
    // Asked as a drag would start: what to drag, or nothing when no drag may start now.
    using Source = std::function<std::optional<Content>()>;

    // Watches `preview`'s mouse; a drag starts once a left-button press on it has moved
    // the platform's drag distance.
    ScreenshotDrag(QLabel *preview, Source source);

    static std::unique_ptr<QMimeData> mimeData(const Content &content);

    // What a drop may do with it.
    static constexpr Qt::DropActions Actions = Qt::CopyAction;

    // Tests take the drag, with the actions it offers, here instead of QDrag::exec, which
    // blocks until the drop. Pass an empty function to restore.
    using Hook = std::function<Qt::DropAction(QDrag &, Qt::DropActions)>;
    static void setHook(Hook hook);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();

    QLabel *m_preview;
    Source m_source;
    std::optional<QPoint> m_pressedAt;
};
