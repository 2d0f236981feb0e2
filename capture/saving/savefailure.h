#pragma once

#include "common/frontend.h"
#include "common/kestrixerror.h"

#include <QString>

#include <cstdint>
#include <optional>

// Why a screenshot could not be saved, as the user is told it: a Chinese sentence that
// says what happened and what to do, then the system's own words where it gave some,
// then "Cannot create file <path>". message() is the window's wording; text() gives each
// front end its own advice.
class SaveFailure : public KestrixError
{
public:
    enum class Cause {
        NoPermission, // no right to write in the folder, or a read-only disk
        DiskFull,     // no space left, or the user's quota used up
        FolderGone,   // the folder (or its disk) is not there any more
        NotAFolder,   // a file, not a folder, has the folder's path
        BadCharacter, // a character that no file name can hold here
        ReservedName, // a name Windows keeps for a device, such as CON or COM1
        TooLong,      // the file's name or its whole path
        Other,
    };

    // errno on Unix, GetLastError() on Windows.
    using SystemError = std::int64_t;

    // Read straight after the failed call, before anything else can change it.
    static SystemError lastSystemError();

    // What stops `fileName` being saved in `folder` as `target` whatever the disk holds:
    // a character, a device name or a length. Checked before anything is written.
    static std::optional<SaveFailure> checkName(const QString &folder, const QString &fileName,
                                                const QString &target);

    // A step of writing `target` failed with `code`. `fallbackText` is what the failing
    // call said itself, for when the code is lost.
    static SaveFailure fromSystemError(SystemError code, const QString &folder, const QString &target,
                                       const QString &fallbackText = QString());

    Cause cause() const noexcept { return m_cause; }
    // The system's words, empty when the system was not asked.
    const QString &systemText() const noexcept { return m_systemText; }

    // The whole message, its advice in `frontEnd`'s terms.
    QString text(FrontEnd frontEnd) const;

    // The Chinese sentence alone.
    static QString sentence(Cause cause, const QString &folder, const QString &detail = QString(),
                            FrontEnd frontEnd = FrontEnd::Window);

private:
    SaveFailure(Cause cause, const QString &folder, const QString &target, const QString &detail,
                const QString &systemText);

    Cause m_cause;
    QString m_folder;
    QString m_target;
    QString m_detail;
    QString m_systemText;
};
