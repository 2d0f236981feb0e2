#pragma once

#include "app/screenshotdrag.h"
#include "capture/saving/screenshotmetadata.h"
#include "capture/saving/saveformat.h"
#include "capture/saving/screenshotsaver.h"
#include "capture/saving/unsavedscreen.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The screenshot the preview shows, with what the window may do with it: its picture, the
// time and model of its capture, the files it was saved as and their number. The window
// only draws it and forwards the user's asks; tests drive it alone.
class ShownScreenshot
{
public:
    // What the menu offers now.
    struct Offers
    {
        bool copy = false;          // 复制图片: any picture
        bool saveUnsaved = false;   // 保存这张截图 is in the menu: a screen that was not saved
        bool saveUnsavedNow = false; // ... and may be chosen: no capture runs
        bool open = false;          // 打开图片, 打开所在文件夹: a saved one
        bool savePng = false;       // 另存为 PNG（无损）: a saved one without its PNG

        bool operator==(const Offers &) const = default;
    };

    // A new screen came: from now on everything speaks of it, saved or not.
    void showDecoded(const QImage &picture);
    // Its capture's time and model, for the files saved of it later.
    void setMetadata(const ScreenshotMetadata &metadata) { m_metadata = metadata; }
    // It was saved as these files.
    void saved(const QImage &picture, const ScreenshotSaver::Saved &saved);

    const QImage &picture() const { return m_picture; }
    const ScreenshotMetadata &metadata() const { return m_metadata; }
    const QString &path() const { return m_saved.path; } // the first file; empty: not saved
    const QStringList &paths() const { return m_saved.paths; }
    std::int32_t number() const { return m_saved.number; }
    bool isUnsaved() const { return !m_picture.isNull() && m_saved.path.isEmpty(); }

    Offers offers(bool capturing) const;
    // What a drag takes: nothing while a capture runs or with no picture; the file only while
    // it is still there (its pixels are here all the same).
    std::optional<ScreenshotDrag::Content> dragged(bool capturing) const;
    // The first file in full, the others (in the same folder) by name.
    QString savedText() const;

    // The PNG beside the saved JPEG, under its number when that is free. Raises the save's
    // errors; does nothing for a screenshot not saved or saved as PNG already.
    void savePngBeside();
    // The unsaved screen as the next screenshot in `folder`: raises as UnsavedScreen::save.
    UnsavedScreen::Result saveUnsaved(SaveFormat::Format format, const QString &folder, const QString &name,
                                      std::int32_t counter);

private:
    bool hasPng() const;

    QImage m_picture;
    ScreenshotMetadata m_metadata;
    ScreenshotSaver::Saved m_saved;
};
