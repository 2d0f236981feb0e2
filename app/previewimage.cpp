#include "app/previewimage.h"

#include "app/previewscaler.h"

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
    // A 4000 x 10 screen would be a line of one pixel.
    const QSize strip(std::min(ThinnestStrip, box.width()), std::min(ThinnestStrip, box.height()));
    return picture.scaled(box, Qt::KeepAspectRatio).expandedTo(strip);
}

void PreviewImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    setToolTip(picture.isNull() ? QString()
                                : QStringLiteral("屏幕 %1 × %2 像素").arg(picture.width()).arg(picture.height()));
    const QSize shown = shownSize(picture.size(), size());
    if (shown == picture.size()) {
        // As it is: the pixmap would otherwise hold a 32-bit copy of a 24-bit screen.
        setPixmap(QPixmap::fromImage(picture, Qt::NoFormatConversion));
        return;
    }
    setPixmap(QPixmap::fromImage(PreviewScaler::scaled(picture, shown)));
}
