#pragma once

#include "capture/saving/screenshotmetadata.h"
#include "capture/saving/saveformat.h"
#include "capture/saving/screenshotsaver.h"

#include <QImage>
#include <QString>

#include <cstdint>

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

// `held` is the front end's own counter (ahead of the stored one when the store could not
// be written). The files carry `metadata`, the capture's own. Raises the save's and the
// encoders' errors, and the numbering error.
Result save(const QImage &picture, SaveFormat::Format format, const QString &folder, const QString &name,
            std::int32_t held, const ScreenshotMetadata &metadata = {});

}
