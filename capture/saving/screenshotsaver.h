#pragma once

#include "capture/saving/savefailure.h"
#include "capture/saving/screenshotmetadata.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class ByteSink;

// Naming and writing of saved screenshots. A saved screenshot never replaces a file:
// it is written whole under a temporary name in the target folder and only then
// given its final name, if that name is still free.
namespace ScreenshotSaver {

// folder + separator + name + number + suffix; no separator is doubled at a root.
QString targetPath(const QString &folder, const QString &name, std::int32_t number,
                   const QString &suffix = QStringLiteral(".jpg"));

struct Saved
{
    QString path; // the first file's
    QStringList paths; // every file's, in the order given
    std::int32_t number = 0;
};

// One file of a screenshot: its name's ending (".jpg", ".png") and its bytes, or, when
// `encode` is set, the encoder that writes them into the file as it makes them (false, and
// why unless the sink stopped it, when it fails): no encoded copy waits in memory.
struct File
{
    QString suffix;
    std::span<const std::uint8_t> bytes;
    std::function<bool(ByteSink &sink, QString &error)> encode = {};
};

// A screenshot's files written whole in its folder under temporary names and pushed to
// the disk, not yet named. Shared by its copies; removed with the last of them unless
// save() gave them their names.
class Parts
{
public:
    bool isEmpty() const { return !m_written || m_written->paths.isEmpty(); }
    QStringList paths() const { return m_written ? m_written->paths : QStringList(); }
    QStringList suffixes() const { return m_written ? m_written->suffixes : QStringList(); }

private:
    struct Written
    {
        QStringList paths, suffixes;
        bool named = false;
        ~Written();
    };
    std::shared_ptr<Written> m_written;
    friend Parts writeParts(const QString &, const QString &, std::int32_t, const std::vector<File> &);
    friend Saved save(const QString &, const QString &, std::int32_t, const Parts &);
    friend Saved saveBeside(const QString &, std::int32_t, const File &);
};

// Writes `files` as the screenshot `name` + `number` in `folder` will have them, before any
// number is claimed: what may take long (an encoder) can run on a thread of its own. Raises
// as save() does.
Parts writeParts(const QString &folder, const QString &name, std::int32_t number, const std::vector<File> &files);

// Gives parts written for `number` their names under the first free number from it on, as
// save() does; raises its errors.
Saved save(const QString &folder, const QString &name, std::int32_t number, const Parts &parts);

// Saves under the first free number from `number` on. Raises a SaveFailure, its cause
// told in Chinese before "Cannot create file <path>", when the file cannot be written,
// leaving nothing behind; and the numbering error when every number up to the largest
// is taken.
Saved save(const QString &folder, const QString &name, std::int32_t number,
           const std::vector<std::uint8_t> &bytes);

// The same for several files of one screenshot (a JPEG and a PNG): they share one number,
// and no file is ever replaced. One number is one screen: a number is taken only when no
// file of it is there in any format Kestrix writes (.jpg, .png), not only those saved now.
Saved save(const QString &folder, const QString &name, std::int32_t number, const std::vector<File> &files);

// For tests: runs once a save has claimed every name of `number`, before it looks again
// for another copy's file of that number; an empty function for none.
void setClaimedHook(std::function<void(std::int32_t number)> hook);

// One more file of a screenshot saved as `savedPath` under `number` (a PNG beside its
// JPEG): in its folder, under its base name and its number, never another: another number
// is another screen's, or one a later capture takes. Raises, saying why, when that name is
// taken (nameTakenText()) or the screenshot's file is gone (screenshotGoneText()).
Saved saveBeside(const QString &savedPath, std::int32_t number, const File &file);

QString nameTakenText(const QString &path);
QString screenshotGoneText(const QString &path, const QString &savedPath);

// The screenshot saved as `savedPath` under `number` kept losslessly as well: `picture` as
// a PNG beside it, as saveBeside() places it, carrying `metadata`, the capture's own. Gives
// the PNG's path; raises the save's errors and the encoder's.
QString savePngBeside(const QString &savedPath, std::int32_t number, const QImage &picture,
                      const ScreenshotMetadata &metadata = {});

// A save's temporary file left in `folder` by a copy that was killed while saving: a file
// named like the temporary ones whose writer, a process of this machine, no longer runs,
// or that has not changed for longer than `age` (a writer of another machine, or an older
// Kestrix's file without its writer's tag). A younger one of a running writer is a save
// in progress. Removes those; gives the names removed.
constexpr std::chrono::hours LeftoverPartAge{1};
QStringList removeLeftoverParts(const QString &folder, std::chrono::seconds age = LeftoverPartAge);

// What would stop a screenshot of `name` and `number` with these endings (".jpg", ".png")
// being saved in `folder`, known before there is a screen: a name no file can have, a
// folder that is not there, is no folder or takes no file (asked of the folder itself, by
// a temporary file made and removed). Nothing when a screenshot could be saved there now.
std::optional<SaveFailure> refusal(const QString &folder, const QString &name, std::int32_t number,
                                   const QStringList &suffixes);

// What a front end says of a screenshot saved whose number could not be stored, before
// the store's own error.
QString numberUnstoredText(const QString &savedPath, const QString &storeError);

// The text of the error for a counter that has reached its largest value.
QString numbersExhaustedText();

}
