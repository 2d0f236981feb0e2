#pragma once

#include <QImage>
#include <QLabel>

// The preview of the last screenshot, from the box's top-left corner: pixel for pixel
// when the screen fits the box, else the whole screen scaled down smoothly with its
// proportions kept; a very thin screen as a strip that can still be seen. The tooltip
// gives the screen's size.
class PreviewImage : public QLabel
{
    Q_OBJECT

public:
    explicit PreviewImage(QWidget *parent = nullptr);

    // Shows `picture` and keeps it (its pixels are shared, not copied).
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

    // No side of a scaled-down screen is shown thinner than this.
    static constexpr int ThinnestStrip = 8;

    // The size a picture of `picture` is shown at in a box of `box`.
    static QSize shownSize(const QSize &picture, const QSize &box);

private:
    QImage m_picture;
};
