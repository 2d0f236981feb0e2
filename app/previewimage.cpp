#include "app/previewimage.h"

#include <QPixmap>

PreviewImage::PreviewImage(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(false);
}

QSize PreviewImage::shownSize(const QSize &picture, const QSize &box)
{
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    return picture.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void PreviewImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    const QSize shown = shownSize(picture.size(), size());
    if (shown == picture.size()) {
        // As it is: the pixmap would otherwise hold a 32-bit copy of a 24-bit screen.
        setPixmap(QPixmap::fromImage(picture, Qt::NoFormatConversion));
        return;
    }
    setPixmap(QPixmap::fromImage(picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
