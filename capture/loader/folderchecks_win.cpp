/*
 * Decides on Windows whether anyone but the current user can change a folder, and makes working
 * folders that pass that test. A folder is opened first and then judged through its handle: its
 * kind, its owner and its access list, an empty text meaning no objection. The base is reached by
 * judging each folder from the root down, and its handle then tells where a fresh folder is made,
 * which is judged in turn. Handles travel as int, -1 for failure, and the caller gives them back
 * through closeFolder.
 */
#include "capture/loader/folderchecks.h"
#include "capture/loader/folderrights_win.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <aclapi.h>
#include <memory>
#include <sddl.h>
#include <vector>

namespace Platform {

namespace {

// The sign is extended on the way back, so -1 becomes INVALID_HANDLE_VALUE again.
HANDLE handleOf(int fd)
{
    // Kernel handles fit in 32 bits, for 32-bit processes' sake.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

int fdOf(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

// For the descriptor GetSecurityInfo allocates, which has to be released with LocalFree on every
// way out.
struct LocalFreer {
    void operator()(void *p) const { ::LocalFree(p); }
};

bool wellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return ::IsWellKnownSid(sid, type);
}

// The system itself: what it owns or may write is no stranger's.
bool isSystem(PSID sid)
{
    if (wellKnown(sid, WinLocalSystemSid) || wellKnown(sid, WinBuiltinAdministratorsSid))
        return true;
    // TrustedInstaller owns the system's folders on current Windows.
    PSID installer = nullptr;
    // If this SID cannot be built the answer is no, which makes the check stricter: its folders
    // then count as a stranger's.
    if (!::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
        return false;
    const bool same = ::EqualSid(sid, installer);
    ::LocalFree(installer);
    return same;
}

QString sidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text))
        return QStringLiteral("?");
    const QString result = QString::fromWCharArray(text);
    ::LocalFree(text);
    return result;
}

// The first query has no buffer and only yields the size; the second fills it. A failure gives an
// empty vector, which Me turns into a null SID.
std::vector<BYTE> tokenPart(TOKEN_INFORMATION_CLASS kind)
{
    HANDLE token = nullptr;
    std::vector<BYTE> buffer;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return buffer;
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    buffer.resize(size);
    if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size))
        buffer.clear();
    ::CloseHandle(token);
    return buffer;
}

// The SIDs handed out point into these buffers and last no longer than the object. The default
// owner can differ from the user: in an elevated process it may be the Administrators group.
struct Me {
    std::vector<BYTE> user = tokenPart(TokenUser);
    std::vector<BYTE> owner = tokenPart(TokenOwner);
    PSID userSid() const { return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER *>(user.data())->User.Sid; }
    PSID ownerSid() const { return owner.empty() ? nullptr : reinterpret_cast<const TOKEN_OWNER *>(owner.data())->Owner; }
};

const Me &me()
{
    static const Me identity;
    return identity;
}

// The folder itself, not what a link or junction in its place leads to; nothing may
// delete or rename it while it is held.
HANDLE openFolder(const QString &path)
{
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    // FILE_FLAG_OPEN_REPARSE_POINT gives the link itself, which judgeOpened can then refuse, and
    // READ_CONTROL is needed to read the owner and access list.
    return ::CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                         FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The kind of object is settled before the rights, since a link's own rights say nothing about the
// folder it leads to.
QString judgeOpened(HANDLE folder, const QString &name, bool own)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(folder, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return QStringLiteral("%1 不是文件夹").arg(name);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return QStringLiteral("%1 是指向别处的链接").arg(name);
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return QStringLiteral("读不出文件夹 %1 的访问权限").arg(name);
    const std::unique_ptr<void, LocalFreer> freed(sd);
    // Without a user SID there is nothing to compare with, so the folder is refused before
    // EqualSid would get a null pointer.
    if (!me().userSid())
        return QStringLiteral("不知道当前用户是谁");
    return strangerMayChange(sd, me().userSid(), me().ownerSid(), name, own);
}

QString finalPath(HANDLE folder)
{
    wchar_t buffer[32768];
    const DWORD size = ::GetFinalPathNameByHandleW(folder, buffer, DWORD(std::size(buffer)), FILE_NAME_NORMALIZED);
    // A size at or above the buffer's is the length needed, not a length written.
    if (size == 0 || size >= std::size(buffer))
        return {};
    QString path = QString::fromWCharArray(buffer, int(size));
    // Tested first because it also begins with the shorter prefix: "\\?\UNC\srv\share" becomes
    // "\\srv\share", while "\\?\C:\work" becomes "C:\work".
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\")))
        path = QStringLiteral("\\\\") + path.mid(8);
    else if (path.startsWith(QLatin1String("\\\\?\\")))
        path = path.mid(4);
    return QDir::fromNativeSeparators(path);
}

} // namespace

QString strangerMayChange(PSECURITY_DESCRIPTOR sd, PSID user, PSID defaultOwner, const QString &name, bool own)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !owner)
        return QStringLiteral("文件夹 %1 没有所有者").arg(name);
    const auto ours = [&](PSID sid) {
        return ::EqualSid(sid, user) || (defaultOwner && ::EqualSid(sid, defaultOwner));
    };
    // A system owner is accepted only without `own`: for the folders above, and for a shared base.
    if (!ours(owner) && (own || !isSystem(owner)))
        return QStringLiteral("文件夹 %1 属于另一个用户（%2）").arg(name, sidText(owner));

    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted))
        return QStringLiteral("读不出文件夹 %1 的访问权限").arg(name);
    // No list at all gives everyone full access, whereas a list without entries grants nothing and
    // passes the loop below.
    if (!present || !dacl)
        return QStringLiteral("文件夹 %1 没有访问限制，谁都能在里面写入").arg(name);

    // Rights that let the holder put something in, take ours away or give itself more.
    // Above the folder, adding is harmless: only removing or renaming ours counts.
    const ACCESS_MASK always = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL | GENERIC_WRITE
        | MAXIMUM_ALLOWED;
    // A grant of FILE_ADD_SUBDIRECTORY to ordinary users thus passes on a drive's root but is
    // refused with `own`.
    const ACCESS_MASK changes = own ? always | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | DELETE : always;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER *header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void **>(&header)))
            return QStringLiteral("读不出文件夹 %1 的访问权限").arg(name);
        if (header->AceFlags & INHERIT_ONLY_ACE)
            continue; // only for what is made inside, which is checked on its own
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue; // a denial grants nothing
        const auto *ace = reinterpret_cast<const ACCESS_ALLOWED_ACE *>(header);
        // The SID lies inline from SidStart on; callback entries begin with the same layout, so
        // one cast serves both types.
        const PSID grantee = const_cast<DWORD *>(&ace->SidStart);
        // The owner-rights SID stands for whoever owns the folder, and the owner was judged above.
        if (ours(grantee) || isSystem(grantee) || wellKnown(grantee, WinCreatorOwnerRightsSid))
            continue;
        // One of these rights is enough. A denial for the same grantee is not set against it,
        // which can only refuse more.
        if (ace->Mask & changes)
            return QStringLiteral("别的用户（%1）也能在文件夹 %2 里写入").arg(sidText(grantee), name);
    }
    return {};
}

bool allowsPrograms(const QString &)
{
    return true;
}

bool isOwnFolder(const QString &path)
{
    const HANDLE folder = openFolder(path);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    // Asks more than ownership: a folder of the user's that others may write in gives false too.
    const bool own = judgeOpened(folder, path, true).isEmpty();
    ::CloseHandle(folder);
    return own;
}

int openPrivateBase(const QString &base, bool shared, QString &why)
{
    // Made absolute but with links unresolved, so that one on the way is opened as itself and
    // refused.
    const QString absolute = QDir::fromNativeSeparators(QFileInfo(base).absoluteFilePath());
    // Every folder from the drive's root down, each judged as opened.
    QStringList chain{absolute};
    // The path() of a root is the root again, which ends the loop. C:/Users/a/work gives C:/,
    // C:/Users, C:/Users/a and C:/Users/a/work.
    for (QString up = QFileInfo(absolute).path(); !chain.contains(up); up = QFileInfo(up).path())
        chain.prepend(up);
    for (const QString &folderPath : chain) {
        const QString name = QDir::toNativeSeparators(folderPath);
        const HANDLE folder = openFolder(folderPath);
        if (folder == INVALID_HANDLE_VALUE) {
            why = folderPath == absolute ? QStringLiteral("找不到文件夹 %1").arg(name)
                                         : QStringLiteral("打不开文件夹 %1").arg(name);
            return -1;
        }
        const bool last = folderPath == absolute;
        why = judgeOpened(folder, name, last && !shared);
        // Handles of the folders above are closed at once; only the last one, if accepted, goes to
        // the caller, with `why` left empty.
        if (!why.isEmpty() || !last) {
            ::CloseHandle(folder);
            if (!why.isEmpty())
                return -1;
            continue;
        }
        return fdOf(folder);
    }
    why = QStringLiteral("找不到文件夹 %1").arg(QDir::toNativeSeparators(base));
    return -1;
}

int makePrivateFolder(int baseFd, const QString &, const QString &prefix, QString &path)
{
    // Made where the opened folder is, whatever its name leads to now.
    const QString base = finalPath(handleOf(baseFd));
    if (base.isEmpty())
        return -1;
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        // sizeof counts the closing NUL, hence the - 1: bounded(62) picks an index from 0 to 61.
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
        const QString candidate = base + QLatin1Char('/') + name;
        // With no security attributes the folder takes its rights from the base, so it can be
        // judged only once it exists. Just a name already taken leads to another attempt.
        if (!::CreateDirectoryW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(candidate).utf16()), nullptr)) {
            if (::GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return -1;
        }
        // Checked again as opened: only this user may change what is in it.
        const HANDLE folder = openFolder(candidate);
        if (folder == INVALID_HANDLE_VALUE)
            return -1;
        if (!judgeOpened(folder, QDir::toNativeSeparators(candidate), true).isEmpty()) {
            ::CloseHandle(folder);
            return -1;
        }
        // Written only on success; with -1 the caller's `path` is unchanged.
        path = candidate;
        return fdOf(folder);
    }
    return -1;
}

QString pathThrough(int, const QString &folderPath, const QString &name)
{
    return folderPath + QLatin1Char('/') + name;
}

void closeFolder(int fd)
{
    // Skips the -1 of a failed open, so callers need not test for it.
    if (fd > 0)
        ::CloseHandle(handleOf(fd));
}

} // namespace Platform
