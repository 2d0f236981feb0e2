#pragma once

#include "capture/saving/saveformat.h"
#include "capture/saving/screenshotsaver.h"

#include <QImage>
#include <QString>

#include <cstdint>

struct RgbImage;

// A captured screen that could not be saved (its folder read-only or gone) saved again,
// once the user has chosen another folder: a new screenshot of that screen, numbered as a
// capture is, from the counter every copy shares, and encoded from the same pixels.
namespace UnsavedScreen {

struct Result
{
    ScreenshotSaver::Saved saved;
    std::int32_t counter = 0; // the front end's counter after it
    QString unstored;         // the store's error when its number could not be stored
};

// One screen saved as the next number, as a capture saves it: `pixels` for the JPEG,
// `picture` (the same pixels) for the PNG. The number is taken from the counter every copy
// shares when `stored`, else it follows `held` alone and the store is left alone;
// `result.counter` has it before anything is encoded, so a screen that cannot be saved
// still uses it up. Raises as save() does.
void saveAsNext(const RgbImage &pixels, const QImage &picture, SaveFormat::Format format, const QString &folder,
                const QString &name, std::int32_t held, bool stored, Result &result);

// `held` is the front end's own counter (ahead of the stored one when the store could not
// be written). Raises the save's and the encoders' errors, and the numbering error.
Result save(const QImage &picture, SaveFormat::Format format, const QString &folder, const QString &name,
            std::int32_t held);

}
