/*
 * Checks a byte log that holds at most a given number of bytes by dropping the oldest ones, and
 * that turns what is left into text. A table of rows gives the bound, the reads in order and the
 * expected results; one test function runs once per row, feeding the reads to a fresh log. Bytes
 * and text are compared separately, because a cut or a read may fall inside a UTF-8 character.
 */
#include "capture/loader/loaderlog.h"

#include <QTest>

class TestLoaderLog : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheNewestBytes_data();
    void keepsTheNewestBytes();
};

void TestLoaderLog::keepsTheNewestBytes_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QByteArray>("kept");
    // Differs from textSoFar only where the last read ends inside a character.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("textSoFar");

    QTest::newRow("small") << 16 << QByteArrayList{"abc", "de\n"} << QByteArray("abcde\n")
                           << QString("abcde\n") << QString("abcde\n");
    QTest::newRow("empty") << 16 << QByteArrayList{} << QByteArray() << QString() << QString();
    QTest::newRow("exactly at the bound") << 8 << QByteArrayList{"1234", "5678"} << QByteArray("12345678")
                                          << QString("12345678") << QString("12345678");
    // 5 + 4 + 2 = 11 bytes against a bound of 8: the oldest three, "123", go.
    QTest::newRow("over the bound") << 8 << QByteArrayList{"12345", "6789", "AB"} << QByteArray("456789AB")
                                    << QString("456789AB") << QString("456789AB");
    QTest::newRow("one read larger than the bound") << 4 << QByteArrayList{"ab", "123456789"} << QByteArray("6789")
                                                    << QString("6789") << QString("6789");
    QByteArrayList many;
    for (int i = 0; i < 50; ++i)
        many << "0123456789";
    // Of 500 bytes the last 25 stay: two whole reads and the "56789" of the one before.
    QTest::newRow("many times the bound") << 25 << many << QByteArray("5678901234567890123456789")
                                          << QString("5678901234567890123456789") << QString("5678901234567890123456789");

    // 设 is E8 AE BE, 备 E5 A4 87, 😀 F0 9F 98 80.
    QTest::newRow("cut inside a character") << 6 << QByteArrayList{"设备", "ok"} << QByteArray("\xbe\xe5\xa4\x87ok")
                                            << QString("备ok") << QString("备ok");
    // The emoji and x are 5 bytes; the last 3 begin with two continuation bytes, which stay in the
    // bytes but are left out of the text.
    QTest::newRow("cut inside a four-byte character") << 3 << QByteArrayList{"😀x"} << QByteArray("\x98\x80x")
                                                      << QString("x") << QString("x");
    QTest::newRow("reads split a character") << 64 << QByteArrayList{"ok 设", "\xe5", "\xa4", "\x87\n"}
                                             << QByteArray("ok 设备\n") << QString("ok 设备\n") << QString("ok 设备\n");
    // Until the rest comes, the log shows what is whole; once the loader has ended, the
    // bytes are taken as they are: not UTF-8.
    QTest::newRow("read ends inside a character") << 64 << QByteArrayList{"ok 设", "\xe5\xa4"}
                                                  << QByteArray("ok 设\xe5\xa4")
                                                  << QString::fromLocal8Bit("ok 设\xe5\xa4") << QString("ok 设");
    // No later read can complete \xe9 once a line feed follows it, so textSoFar holds nothing back
    // here.
    QTest::newRow("not UTF-8") << 64 << QByteArrayList{"caf\xe9\n"} << QByteArray("caf\xe9\n")
                               << QString::fromLocal8Bit("caf\xe9\n") << QString::fromLocal8Bit("caf\xe9\n");
}

void TestLoaderLog::keepsTheNewestBytes()
{
    QFETCH(int, limit);
    QFETCH(QByteArrayList, reads);
    QFETCH(QByteArray, kept);
    QFETCH(QString, text);
    QFETCH(QString, textSoFar);

    LoaderLog log(limit);
    qint64 total = 0;
    for (const QByteArray &read : reads) {
        log.append(read);
        total += read.size();
        // Checked after each read, so the bound must hold between reads too, not just at the end.
        QVERIFY(log.bytes().size() <= limit);
    }
    // Counts dropped bytes too: 11 in the "over the bound" row, where 8 are kept.
    QCOMPARE(log.total(), total);
    QCOMPARE(log.bytes(), kept);
    QCOMPARE(log.text(), text);
    QCOMPARE(log.textSoFar(), textSoFar);
}

QTEST_GUILESS_MAIN(TestLoaderLog)
#include "tst_loaderlog.moc"
