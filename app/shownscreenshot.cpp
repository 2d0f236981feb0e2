/*
 * Keeps one screen's picture, metadata and save record together, and works out from them at each
 * call what may be offered, dragged or shown as text. showDecoded starts a new screen; saved,
 * saveUnsaved and savePngBeside then update the save record. An empty first path is what marks a
 * screen as unsaved.
 */
#include "app/shownscreenshot.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

void ShownScreenshot::showDecoded(const QImage &picture)
{
    m_picture = picture;
    // The previous screen's metadata must not reach this one's files, so setMetadata has to come
    // after this call.
    m_metadata = {};
    m_saved = {};
}

void ShownScreenshot::saved(const QImage &picture, const ScreenshotSaver::Saved &saved)
{
    m_picture = picture;
    m_saved = saved;
}

bool ShownScreenshot::hasPng() const
{
    return std::any_of(m_saved.paths.cbegin(), m_saved.paths.cend(),
                       [](const QString &path) { return path.endsWith(QLatin1String(".png")); });
}

ShownScreenshot::Offers ShownScreenshot::offers(bool capturing) const
{
    const bool saved = !m_saved.path.isEmpty();
    return Offers{!m_picture.isNull(), isUnsaved(), isUnsaved() && !capturing, saved, saved && !hasPng()};
}

std::optional<ScreenshotDrag::Content> ShownScreenshot::dragged(bool capturing) const
{
    if (capturing || m_picture.isNull())
        return std::nullopt;
    const bool fileThere = !m_saved.path.isEmpty() && QFileInfo::exists(m_saved.path);
    return ScreenshotDrag::Content{m_picture, fileThere ? m_saved.path : QString()};
}

QString ShownScreenshot::savedText() const
{
    // Paths "/a/1.jpg" and "/a/1.png" give "/a/1.jpg 和 1.png"; value(0) turns an empty list into
    // an empty text.
    QStringList shown{QDir::toNativeSeparators(m_saved.paths.value(0))};
    for (qsizetype i = 1; i < m_saved.paths.size(); ++i)
        shown << QFileInfo(m_saved.paths[i]).fileName();
    return shown.join(QStringLiteral(" 和 "));
}

void ShownScreenshot::savePngBeside()
{
    if (m_saved.path.isEmpty() || hasPng())
        return;
    m_saved.paths << ScreenshotSaver::savePngBeside(m_saved.path, m_saved.number, m_picture, m_metadata);
}

UnsavedScreen::Result ShownScreenshot::saveUnsaved(SaveFormat::Format format, const QString &folder,
                                                   const QString &name, std::int32_t counter)
{
    const UnsavedScreen::Result result = UnsavedScreen::save(m_picture, format, folder, name, counter, m_metadata);
    // Not reached when the save throws, so the screen then still counts as unsaved.
    m_saved = result.saved;
    return result;
}
