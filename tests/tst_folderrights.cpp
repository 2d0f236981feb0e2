/*
 * Checks how a folder's Windows access rights decide whether captures may work in it. A table of
 * security descriptors written as SDDL goes straight to Platform::strangerMayChange, judged once
 * as the folder itself and once as a folder above it, without touching the disk. The other test
 * opens a real folder to everyone and runs captures through LoaderRun, expecting them to go
 * elsewhere and to say so a single time. Its steps depend on order: takePassedOver is read after
 * each capture, and the rights are put back on the way out.
 */
#include "tests/support/testsupport.h"

#include "capture/loader/folderrights_win.h"
#include "capture/loader/loaderrun.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <aclapi.h>
#include <sddl.h>
#include <vector>

namespace {

// The first query only fetches the size needed, the second fills the buffer. A failure on the way
// gives an empty string.
QString currentUserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    LPWSTR text = nullptr;
    QString sid;
    if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

// Gives only the DACL, as SDDL text that setDacl can take back; empty on failure.
QString descriptorOf(const QString &folder)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(folder).utf16()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return {};
    LPWSTR text = nullptr;
    QString result;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = QString::fromWCharArray(text);
        ::LocalFree(text);
    }
    ::LocalFree(sd);
    return result;
}

// Sets the folder's DACL from SDDL ("D:..."), as another program or an administrator would.
bool setDacl(const QString &folder, const QString &sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(reinterpret_cast<LPCWSTR>(sddl.utf16()), SDDL_REVISION_1, &sd, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    // This will point into sd, not to a copy, so sd is freed only after the rights are set. The
    // protected flag keeps inheritable entries of the parent folder out, so the folder has just
    // what the SDDL lists.
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    const DWORD result = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(folder).utf16())),
                                                 SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, dacl, nullptr);
    ::LocalFree(sd);
    return result == ERROR_SUCCESS;
}

// Starts a capture and waits for it: the folder it worked in.
QString captureFolder()
{
    LoaderRun run;
    // The spy is connected before the start, so a run that ends at once is still seen.
    QSignalSpy finished(&run, &LoaderRun::finished);
    run.start(30000);
    const QString folder = run.workFolder();
    // QVERIFY returns without a value and cannot be used in a function that gives a string, so a
    // run that never ends aborts the program.
    if (!finished.wait(60000))
        qFatal("loader run did not finish");
    return folder;
}

} // namespace

class TestFolderRights : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the _data slot first, then the test of the same name once for each row.
    void judgedOnTheDescriptor_data();
    void judgedOnTheDescriptor();
    void strangersWriteIsPassedOverOnce();
};

void TestFolderRights::judgedOnTheDescriptor_data()
{
    QTest::addColumn<QString>("sddl"); // %1: the user's SID
    QTest::addColumn<bool>("ownPasses");
    QTest::addColumn<bool>("abovePasses");
    // Full control for the user, the system and the administrators. Each row but the last starts
    // from this, so its verdict comes from the owner or the entry it adds.
    const QString mine = "D:P(A;OICI;FA;;;%1)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    QTest::newRow("the user's own") << "O:%1" + mine << true << true;
    QTest::newRow("others may read") << "O:%1" + mine + "(A;OICI;FRFX;;;WD)" << true << true;
    QTest::newRow("everyone may add files") << "O:%1" + mine + "(A;;0x2;;;WD)" << false << true;
    QTest::newRow("users may add folders") << "O:%1" + mine + "(A;;0x4;;;BU)" << false << true;
    // Deleting entries lets a stranger remove or replace a folder further down, so it fails above
    // as well. Merely adding files or folders, as in the two rows before, fails only for the
    // folder itself.
    QTest::newRow("everyone may delete entries") << "O:%1" + mine + "(A;;0x40;;;WD)" << false << false;
    QTest::newRow("everyone full control") << "O:%1" + mine + "(A;OICI;FA;;;WD)" << false << false;
    QTest::newRow("users generic write") << "O:%1" + mine + "(A;;GW;;;BU)" << false << false;
    // WD among the rights means changing the DACL; as the last field of an entry it means
    // Everyone.
    QTest::newRow("authenticated may change rights") << "O:%1" + mine + "(A;;WD;;;AU)" << false << false;
    QTest::newRow("another user may write") << "O:%1" + mine + "(A;;FW;;;S-1-5-21-1-2-3-1001)" << false << true;
    // IO makes the entry inherit-only: it does not apply to the folder that carries it.
    QTest::newRow("only for what is made inside") << "O:%1" + mine + "(A;OICIIO;FA;;;WD)" << true << true;
    QTest::newRow("a denial") << "O:%1" + mine + "(D;;FA;;;WD)" << true << true;
    QTest::newRow("owned by another user") << "O:S-1-5-21-1-2-3-1001" + mine << false << false;
    QTest::newRow("owned by the system") << "O:SY" + mine << false << true;
    QTest::newRow("owned by the administrators") << "O:BA" + mine << false << true;
    QTest::newRow("no access control at all") << QString() << false << false; // a null DACL
}

void TestFolderRights::judgedOnTheDescriptor()
{
    QFETCH(QString, sddl);
    QFETCH(bool, ownPasses);
    QFETCH(bool, abovePasses);
    const QString user = currentUserSid();
    QVERIFY(!user.isEmpty());
    PSID userSid = nullptr;
    QVERIFY(::ConvertStringSidToSidW(reinterpret_cast<LPCWSTR>(user.utf16()), &userSid));
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (sddl.isEmpty()) {
        // SDDL's NO_ACCESS_CONTROL is read as an empty DACL by Wine: built by hand.
        sd = ::LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
        QVERIFY(::InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION));
        // The descriptor keeps the pointer, not a copy of the SID, so userSid must outlive both
        // judgements below.
        QVERIFY(::SetSecurityDescriptorOwner(sd, userSid, FALSE));
        // A DACL that is present but null grants everyone everything, whereas an empty one grants
        // nothing.
        QVERIFY(::SetSecurityDescriptorDacl(sd, TRUE, nullptr, FALSE));
    } else {
        QVERIFY(::ConvertStringSecurityDescriptorToSecurityDescriptorW(reinterpret_cast<LPCWSTR>(sddl.arg(user).utf16()),
                                                                        SDDL_REVISION_1, &sd, nullptr));
    }
    const QString own = Platform::strangerMayChange(sd, userSid, nullptr, "X", true);
    const QString above = Platform::strangerMayChange(sd, userSid, nullptr, "X", false);
    ::LocalFree(userSid);
    ::LocalFree(sd);
    // An empty answer means the folder passes. For "everyone may add files", own holds a text and
    // above is empty.
    QCOMPARE(own.isEmpty(), ownPasses);
    QCOMPARE(above.isEmpty(), abovePasses);
    if (!own.isEmpty())
        QVERIFY2(own.contains("X"), qPrintable(own));
}

void TestFolderRights::strangersWriteIsPassedOverOnce()
{
    TestHome home;
    const QString base = home.workBase();

    // The folder as Kestrix makes it is used, and nothing is said.
    const QString first = captureFolder();
    QVERIFY2(first.startsWith(base + "/"), qPrintable(first));
    QCOMPARE(LoaderRun::takePassedOver(), QStringList());

    const QString before = descriptorOf(base);
    QVERIFY(!before.isEmpty());
    // Set up before the rights change, so a failed check, which returns early, still puts them
    // back while home exists.
    const auto restore = qScopeGuard([&] { setDacl(base, before); });
    QVERIFY(setDacl(base, "D:P(A;OICI;FA;;;" + currentUserSid() + ")(A;OICI;FA;;;WD)"));
    // Tells a file system that ignores rights apart from a capture that ignores them.
    if (!descriptorOf(base).contains(";;;WD)"))
        QFAIL(qPrintable("the folder's DACL was not kept: " + descriptorOf(base)));

    const QString second = captureFolder();
    QVERIFY2(!second.isEmpty() && !second.startsWith(base + "/"), qPrintable(second));
    const QStringList told = LoaderRun::takePassedOver();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QDir::toNativeSeparators(base)), qPrintable(told.first()));
    QVERIFY2(told.first().contains("S-1-1-0"), qPrintable(told.first())); // who may write: Everyone

    // Told once; still passed over.
    const QString third = captureFolder();
    QVERIFY2(!third.isEmpty() && !third.startsWith(base + "/"), qPrintable(third));
    // Empty although the folder was passed over again: the earlier call took the message and this
    // run added none.
    QCOMPARE(LoaderRun::takePassedOver(), QStringList());
}

QTEST_MAIN(TestFolderRights)
#include "tst_folderrights.moc"
