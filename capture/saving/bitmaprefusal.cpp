/*
 * Turns the reasons a bitmap can be refused into messages for the user, and decodes bitmap bytes
 * into an image or throws one of those messages. The decoder's result picks the text: unsupported,
 * too large with its measured size, or invalid as the fallback.
 */
#include "capture/saving/bitmaprefusal.h"

#include "common/kestrixerror.h"

namespace BitmapRefusal {

QString invalidText()
{
    return QStringLiteral("截图没有保存：加载工具写出的位图已损坏，它不完整，或其中的图像数据有错。请再抓一次图。\n"
                          "Bitmap image is not valid");
}

QString unsupportedText()
{
    // Unlike the invalid text, this one says another capture will not help, since the format would
    // be the same.
    return QStringLiteral("截图没有保存：加载工具写出的位图是 Kestrix 不支持的一种（例如每像素 2 位或 64 位，"
                          "或其中装的是 JPEG、PNG，或用 Huffman、RLE24 压缩），再抓一次也是一样。\n"
                          "This kind of bitmap is not supported");
}

QString notAFileText(MappedFile::Refusal refusal)
{
    // None and Missing have no text of their own here and end in the invalid one.
    switch (refusal) {
    case MappedFile::Refusal::None:
    case MappedFile::Refusal::Missing:
        break;
    case MappedFile::Refusal::Directory:
        return QStringLiteral("截图没有保存：加载工具在位图文件的位置上留下的是一个文件夹，不是位图。请再抓一次图；"
                              "若仍是这样，加载工具有问题。");
    case MappedFile::Refusal::NotRegular:
        return QStringLiteral("截图没有保存：加载工具在位图文件的位置上留下的不是普通文件（而是链接、管道或设备），"
                              "Kestrix 没有读它。请再抓一次图；若仍是这样，加载工具有问题。");
    }
    return invalidText();
}

QString tooLargeText(std::int64_t width, std::int64_t height)
{
    using BitmapReader::MaxDimension;
    using BitmapReader::MaxPixels;
    // One side over the limit is enough. The pixel-count message below is therefore reached only
    // when both sides are within it, which also keeps the product there small.
    if (width > MaxDimension || height > MaxDimension)
        return QStringLiteral("截图没有保存：屏幕太大，Kestrix 处理不了。这个屏幕宽 %1、高 %2 像素，"
                              "Kestrix 能处理的屏幕宽和高最多各 %3 像素。")
            .arg(width)
            .arg(height)
            .arg(MaxDimension);
    // The screen's count is rounded up to the next ten thousand: 40,000,001 pixels show as 4001,
    // not 4000, so a screen just over the limit does not appear to equal it.
    return QStringLiteral("截图没有保存：屏幕太大，Kestrix 处理不了。这个屏幕是 %1 × %2 像素，共 %3 万像素，"
                          "Kestrix 最多处理 %4 万像素的屏幕。")
        .arg(width)
        .arg(height)
        .arg((width * height + 9999) / 10000)
        .arg(MaxPixels / 10000);
}

RgbImage decode(const std::uint8_t *data, std::size_t size, const BitmapReader::Consumed &consumed)
{
    BitmapReader::Result result = BitmapReader::read(data, size, consumed);
    switch (result.refusal) {
    case BitmapReader::Refusal::None:
        // Moved out so that the pixel buffer is not copied; this relies on an image being present
        // whenever nothing was refused.
        return std::move(*result.image);
    case BitmapReader::Refusal::Unsupported:
        throw KestrixError(unsupportedText());
    case BitmapReader::Refusal::TooLarge:
        throw KestrixError(tooLargeText(result.width, result.height));
    case BitmapReader::Refusal::Invalid:
        break;
    }
    throw KestrixError(invalidText());
}

}
