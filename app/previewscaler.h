#pragma once

#include <QImage>
#include <QSize>

// A large screen made small for the preview, fast: a cheap reduction to twice the shown
// size first (four samples a cell, straight from the screen's own pixels, with no
// full-size converted copy), then Qt's smooth scaling of that small picture.
namespace PreviewScaler {

QImage scaled(const QImage &picture, const QSize &shown);

// Each pixel of `size` (no larger than the picture) the mean of four pixels of its cell.
QImage reduced(const QImage &picture, const QSize &size);

}
