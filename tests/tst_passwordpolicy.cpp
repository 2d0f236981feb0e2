/*
 * Plays scripted events into PasswordPolicy and checks the action it gives back for each, with no
 * loader and no device involved. A row of events_data is a list of Step values made by begin,
 * answer, ended and series, each holding both the event and the expected result. The events test
 * feeds a row in order to one policy, so a later step sees what the earlier ones left kept,
 * refused or forgotten, and the last step of a row is often the real proof. Counts of sent
 * passwords and the device's description are not part of a Step; whatWasSent checks those with
 * direct calls.
 */
#include "capture/session/passwordpolicy.h"

#include <QtTest>

#include <optional>

namespace {

using Cause = FailureCause::Cause;
using Kind = PasswordPolicy::Action::Kind;
using Why = PasswordRequest::Why;

// The PIN has letters in it on purpose: the row that compares PINs whatever their case lowers
// them, and digits alone would prove nothing.
const QString A = QStringLiteral("2A5C3F10");
const QString B = QStringLiteral("3B6D4E21");

// One event and the action it must give.
struct Step
{
    // The helpers below and two rows of events_data fill this struct by position, so the order of
    // the fields matters: a field put in the middle shifts the values of all that follow it.
    enum class Event { Begin, Answer, RunEnded, Series } event; // Series: the unnamed one kept or not (`asked`)
    QString pin;               // Begin: the capture's device; RunEnded: the device the loader named
    bool asked = false;        // Begin: the stored flag
    // Begin reads it too: its password is handed to the policy as the one given with the capture.
    // Rows made by the begin helper leave it at its default.
    PasswordAnswer answer;     // Answer
    Cause cause = Cause::None; // RunEnded
    // Rows leave it at -1 when the run told no count. When the run's end leads to a question, the
    // number must come back unchanged in the request.
    int triesLeft = -1;        // RunEnded

    // From here on the fields are what the policy must return. Series returns nothing, so its
    // values here are fillers.
    Kind kind;
    // Compared letter by letter, case included, although the policy itself matches PINs whatever
    // their case.
    QString actionPin;
    // Compared after each event but Series, so leaving it empty asserts that the action carries no
    // password.
    QString password;             // Run
    // Left unset, the reason is not checked at all; it does not assert that there is none.
    std::optional<Why> why;       // Ask, Unanswered
    // Compared after RunEnded alone. There an unset value does assert something: this end of a run
    // gives no flag to store, which differs from storing false.
    std::optional<bool> storeAsked;
};

Step begin(const QString &pin, bool asked, Kind kind, const QString &actionPin, const QString &password = {},
           std::optional<Why> why = {})
{
    return {Step::Event::Begin, pin, asked, {}, Cause::None, -1, kind, actionPin, password, why, {}};
}

Step answer(PasswordAnswer a, Kind kind, const QString &actionPin, const QString &password = {},
            std::optional<Why> why = {})
{
    return {Step::Event::Answer, {}, false, a, Cause::None, -1, kind, actionPin, password, why, {}};
}

// The flag has no default, so each row has to say what is to be stored. The expected password is
// fixed as empty: the end of a run must not hand one out.
Step ended(Cause cause, const QString &reached, Kind kind, const QString &actionPin, std::optional<bool> store,
           std::optional<Why> why = {}, int tries = -1)
{
    return {Step::Event::RunEnded, reached, false, {}, cause, tries, kind, actionPin, {}, why, store};
}

Step series(bool on)
{
    return {Step::Event::Series, {}, on, {}, Cause::None, -1, Kind::Other, {}, {}, {}, {}};
}

// A cancelled question, as opposed to an empty text or withoutPassword(). The rows on the first
// question keep the three apart: the first two send nothing, the third runs without a password.
const PasswordAnswer Cancel = std::nullopt;
const QString Secret = QStringLiteral("s3cret");

// A's password typed after a free first contact, taken: it is kept for A.
QList<Step> aTakesItsPassword()
{
    // The capture names no device. A's PIN first turns up in the end of that run, and the
    // question, the second run and the kept password all hang on it.
    return {begin({}, false, Kind::Run, {}),
            ended(Cause::PasswordWanted, A, Kind::Ask, A, true, Why::Wanted, 10),
            answer(Secret, Kind::Run, A, Secret),
            ended(Cause::None, A, Kind::Captured, A, true)};
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestPasswordPolicy : public QObject
{
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void whatWasSent();
};

void TestPasswordPolicy::events_data()
{
    QTest::addColumn<QList<Step>>("steps");

    QTest::newRow("first contact runs without a password and asks the device that wanted one")
        << QList<Step>{begin({}, false, Kind::Run, {}),
                       ended(Cause::PasswordWanted, A, Kind::Ask, A, true, Why::Wanted, 10)};
    QTest::newRow("a device that asked before is asked before the loader runs")
        << QList<Step>{begin(A, true, Kind::Ask, A, {}, Why::AskedBefore), answer(Secret, Kind::Run, A, Secret)};
    QTest::newRow("cancel at the first question sends nothing")
        << QList<Step>{begin(A, true, Kind::Ask, A, {}, Why::AskedBefore),
                       answer(Cancel, Kind::Unanswered, A, {}, Why::AskedBefore)};
    QTest::newRow("an empty answer is no password")
        << QList<Step>{begin(A, true, Kind::Ask, A, {}, Why::AskedBefore),
                       answer(QString(), Kind::Unanswered, A, {}, Why::AskedBefore)};
    // The capture starts with the stored flag set. The run that worked without a password makes
    // storeAsked false, which clears it.
    QTest::newRow("without a password, asked before the run: run with none, and the flag goes when it works")
        << QList<Step>{begin(A, true, Kind::Ask, A, {}, Why::AskedBefore),
                       answer(PasswordAnswer::withoutPassword(), Kind::Run, A),
                       ended(Cause::None, A, Kind::Captured, A, false)};
    // The same answer is good before a run, as in the row above, but here a run without a password
    // has just failed, so accepting it would only repeat that run.
    QTest::newRow("without a password after a run is no answer")
        << QList<Step>{begin({}, false, Kind::Run, {}),
                       ended(Cause::PasswordWanted, A, Kind::Ask, A, true, Why::Wanted),
                       answer(PasswordAnswer::withoutPassword(), Kind::Unanswered, A, {}, Why::Wanted)};
    QTest::newRow("a taken password is sent again, with its own PIN, also when the capture names none")
        << aTakesItsPassword() + QList<Step>{begin({}, false, Kind::Run, A, Secret)};
    QTest::newRow("a kept password is never sent to another device")
        << aTakesItsPassword() + QList<Step>{begin(B, true, Kind::Ask, B, {}, Why::AskedBefore)};
    // The run that finds no device gives no flag to store, since nothing was learnt about A. B
    // then runs with an empty password and is asked about under its own PIN.
    QTest::newRow("swapped on the cable: A is not found, B is captured without A's password")
        << aTakesItsPassword()
               + QList<Step>{begin({}, false, Kind::Run, A, Secret),
                             ended(Cause::NoDevice, {}, Kind::Other, A, {}),
                             begin(B, false, Kind::Run, B),
                             ended(Cause::PasswordWanted, B, Kind::Ask, B, true, Why::Wanted)};
    // The last step is the proof: had the rejected text been kept, this begin would give Run and
    // not Ask.
    QTest::newRow("a rejected password is asked for again as rejected, and not kept")
        << QList<Step>{begin(A, true, Kind::Ask, A, {}, Why::AskedBefore),
                       answer(QStringLiteral("wrong"), Kind::Run, A, QStringLiteral("wrong")),
                       ended(Cause::PasswordRejected, A, Kind::Ask, A, true, Why::Rejected, 9),
                       answer(Cancel, Kind::Unanswered, A, {}, Why::Rejected),
                       begin(A, true, Kind::Ask, A, {}, Why::AskedBefore)};
    // The first begin after the shared steps gives Run although the flag says to ask: a kept
    // password comes before the question. Once it is rejected, the same call asks again.
    QTest::newRow("a kept password the device rejects is forgotten")
        << aTakesItsPassword()
               + QList<Step>{begin(A, true, Kind::Run, A, Secret),
                             ended(Cause::PasswordRejected, A, Kind::Ask, A, true, Why::Rejected, 9),
                             answer(Cancel, Kind::Unanswered, A, {}, Why::Rejected),
                             begin(A, true, Kind::Ask, A, {}, Why::AskedBefore)};
    // With no PIN there is no telling whether the next unnamed device is the same one, so the last
    // begin has to ask afresh.
    QTest::newRow("a password taken by a device the loader did not name is not kept")
        << QList<Step>{begin({}, true, Kind::Ask, {}, {}, Why::AskedBefore), answer(Secret, Kind::Run, {}, Secret),
                       ended(Cause::None, {}, Kind::Captured, {}, true),
                       begin({}, true, Kind::Ask, {}, {}, Why::AskedBefore)};
    // JavaLoader names no device: a series keeps what its device took for its own shots.
    const QList<Step> unnamedTakesIt{series(true), begin({}, true, Kind::Ask, {}, {}, Why::AskedBefore),
                                     answer(Secret, Kind::Run, {}, Secret), ended(Cause::None, {}, Kind::Captured, {}, true)};
    // Two shots after the first: a success must not use the password up, so the second one sends
    // it as well.
    QTest::newRow("in a series, a password the unnamed device took goes with the next shot")
        << unnamedTakesIt + QList<Step>{begin({}, true, Kind::Run, {}, Secret), ended(Cause::None, {}, Kind::Captured, {}, true),
                                        begin({}, true, Kind::Run, {}, Secret)};
    // The series is still on at the last begin, so it is the rejection alone that made the policy
    // drop the password.
    QTest::newRow("in a series, a kept unnamed password rejected once is never sent again")
        << unnamedTakesIt + QList<Step>{begin({}, true, Kind::Run, {}, Secret),
                                        ended(Cause::PasswordRejected, {}, Kind::Ask, {}, true, Why::Rejected, 9),
                                        answer(Cancel, Kind::Unanswered, {}, {}, Why::Rejected),
                                        begin({}, true, Kind::Ask, {}, {}, Why::AskedBefore)};
    // The series is switched on again before the last begin. A password merely held back while the
    // series was off would come out here as Run.
    QTest::newRow("the series' end forgets the unnamed password")
        << unnamedTakesIt + QList<Step>{series(false), series(true), begin({}, true, Kind::Ask, {}, {}, Why::AskedBefore)};
    // Two tries left give TooFew, while the three of a later row still give Ask, so the limit lies
    // between them. The refusal holds at the next begin without another run.
    QTest::newRow("too few tries counted: refused from then on, that device only")
        << QList<Step>{begin(A, false, Kind::Run, A),
                       ended(Cause::PasswordRejected, A, Kind::TooFew, A, true, {}, 2),
                       begin(A, true, Kind::Refuse, A), begin(B, false, Kind::Run, B)};
    // No count came with this end, only the cause, and that is enough to refuse B. A capture
    // naming no device still runs, since nothing ties it to B.
    QTest::newRow("too few tries in the loader's words: refused, that device only")
        << QList<Step>{begin({}, false, Kind::Run, {}), ended(Cause::TooFewTries, B, Kind::TooFew, B, true),
                       begin(B, false, Kind::Refuse, B), begin(A, false, Kind::Run, A), begin({}, false, Kind::Run, {})};
    QTest::newRow("three tries left is still asked")
        << QList<Step>{begin(A, false, Kind::Run, A),
                       ended(Cause::PasswordWanted, A, Kind::Ask, A, true, Why::Wanted, 3)};
    // A timeout tells nothing about the password, so the flag stays as it was stored and the text
    // is asked for again next time.
    QTest::newRow("another failure keeps nothing and stores no flag")
        << QList<Step>{begin(A, true, Kind::Ask, A, {}, Why::AskedBefore), answer(Secret, Kind::Run, A, Secret),
                       ended(Cause::TimedOut, A, Kind::Other, A, {}), begin(A, true, Kind::Ask, A, {}, Why::AskedBefore)};
    // Written out in full because the begin helper has no parameter for a password given with the
    // capture.
    QTest::newRow("a password given with the capture goes on its first run, even to a device that asked")
        << QList<Step>{{Step::Event::Begin, A, true, Secret, Cause::None, -1, Kind::Run, A, Secret, {}, {}},
                       ended(Cause::PasswordRejected, A, Kind::Ask, A, true, Why::Rejected, 9)};
    // The refusal outranks the password at hand, and the empty expected password checks that the
    // action does not carry it either.
    QTest::newRow("a password given is not sent to a device too few tries are known for")
        << QList<Step>{begin(A, false, Kind::Run, A), ended(Cause::TooFewTries, A, Kind::TooFew, A, true),
                       {Step::Event::Begin, A, true, Secret, Cause::None, -1, Kind::Refuse, A, {}, {}, {}}};
    // The capture names the PIN in small letters, but the action returns it as the loader first
    // spelled it.
    QTest::newRow("PINs compare whatever their case")
        << aTakesItsPassword() + QList<Step>{begin(A.toLower(), true, Kind::Run, A, Secret)};
}

void TestPasswordPolicy::events()
{
    QFETCH(QList<Step>, steps);
    // Qt Test calls this function once per row, so each row starts with a policy that knows
    // nothing.
    PasswordPolicy policy;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        PasswordPolicy::Action action;
        // keepUnnamed returns no action, so there is nothing to compare and the checks below are
        // skipped.
        if (step.event == Step::Event::Series) {
            policy.keepUnnamed(step.asked);
            continue;
        }
        switch (step.event) {
        case Step::Event::Series:
            break;
        case Step::Event::Begin:
            action = policy.begin(step.pin, step.asked, step.answer.password);
            break;
        case Step::Event::Answer:
            action = policy.answered(step.answer);
            break;
        case Step::Event::RunEnded:
            // The braces take cause, tries and PIN in that order, which is not the order of the
            // same fields in Step.
            action = policy.runEnded({step.cause, step.triesLeft, step.pin});
            break;
        }
        // The checks sit in a loop, so the source line alone would not tell which step failed. The
        // index counts from 0 and includes Series steps.
        const QByteArray where = "step " + QByteArray::number(i);
        QVERIFY2(action.kind == step.kind, where + ": kind " + QByteArray::number(int(action.kind)));
        QVERIFY2(action.pin == step.actionPin, where + ": pin " + action.pin.toLatin1());
        QVERIFY2(action.password == step.password, where + ": password " + action.password.toLatin1());
        if (step.why) {
            QVERIFY2(action.request.why == *step.why, where + ": why");
            // The question must name the same device as the action that carries it.
            QCOMPARE(action.request.pin, step.actionPin);
        }
        if (step.event == Step::Event::RunEnded)
            QVERIFY2(action.storeAsked == step.storeAsked, where + ": flag");
        if (step.kind == Kind::Ask && step.event == Step::Event::RunEnded)
            QCOMPARE(action.request.triesLeft, step.triesLeft);
    }
}

void TestPasswordPolicy::whatWasSent()
{
    PasswordPolicy policy;
    policy.describe(A, QStringLiteral("RIM 8700"));
    // No third argument: the capture brings no password and none is kept, so this run goes without
    // one.
    policy.begin(A, false);
    PasswordPolicy::Action asked = policy.runEnded({Cause::PasswordRejected, 9, A});
    // The empty password an unpatched loader gave was counted; nothing typed went.
    QVERIFY(policy.emptyCounted());
    QCOMPARE(policy.passwordsSent(), 0);
    QVERIFY(asked.request.triedEmpty);
    QCOMPARE(asked.request.description, QStringLiteral("RIM 8700"));
    policy.answered(QStringLiteral("wrong"));
    // Two typed passwords go in this capture: this run takes the first, the next answer gives the
    // second, hence the count of 2 below.
    policy.runEnded({Cause::PasswordRejected, 8, A});
    policy.answered(Secret);
    QCOMPARE(policy.passwordsSent(), 2);
    // The success names A, so the password is now kept for A, which the next capture relies on.
    QVERIFY(policy.runEnded({Cause::None, -1, A}).kind == Kind::Captured);
    // A new capture counts afresh: the kept password it sends is counted, nothing empty.
    policy.begin(A, true);
    QCOMPARE(policy.passwordsSent(), 1);
    QVERIFY(!policy.emptyCounted());
    // Forgetting drops what is kept for a named device too, not just the unnamed password of a
    // series.
    policy.forget();
    QVERIFY(!policy.keeps(A));
}

// This main creates no application object. The policy is called directly and needs no event loop;
// a test added here that does need one has to change this line.
QTEST_APPLESS_MAIN(TestPasswordPolicy)
#include "tst_passwordpolicy.moc"
