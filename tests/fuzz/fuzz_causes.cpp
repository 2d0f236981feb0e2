// libFuzzer target: the cause the window names for a failed capture, from how the loader
// ended, its exit status and its output. The first byte chooses the way it ended, the
// next four the exit status; the rest is the output, in whatever encoding, kept as a run
// keeps it (its last 64 KiB, from a whole character on).
#include "capture/loader/failurecause.h"
#include "tests/fuzz/require.h"

#include <cstring>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    using Outcome = LoaderRun::Outcome;
    const Outcome outcomes[] = {Outcome::BitmapReady, Outcome::NoBitmap,    Outcome::TimedOut,
                                Outcome::StartFailed, Outcome::PipeFailed, Outcome::PasswordPrompt};
    const Outcome outcome = outcomes[data[0] % std::size(outcomes)];
    std::int32_t exitStatus = 0;
    std::memcpy(&exitStatus, data + 1, sizeof exitStatus);
    LoaderLog tail(LoaderRun::OutputTailBytes);
    tail.append(QByteArrayView(data + 5, qsizetype(size - 5)));
    const QString output = tail.text();

    const FailureCause::Diagnosis first = FailureCause::diagnose(outcome, exitStatus, output);
    const FailureCause::Diagnosis again = FailureCause::diagnose(outcome, exitStatus, output);
    // The same output always names the same cause.
    require(first.cause == again.cause && first.triesLeft == again.triesLeft && first.lastLine == again.lastLine);
    require(outcome != Outcome::BitmapReady || first.cause == FailureCause::Cause::None);
    // Tries are read only from a password's words or the device's refusal to try, and
    // never negative.
    require(first.triesLeft == -1
            || ((FailureCause::isPassword(first.cause) || first.cause == FailureCause::Cause::TooFewTries)
                && first.triesLeft >= 0));
    // The last line is the output's last line with words on it, whole (for a bitmap
    // missing, the loader's own, which the adapter's note may follow).
    QString lastWords;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend() && lastWords.isEmpty(); ++line)
        lastWords = line->trimmed();
    if (first.cause != FailureCause::Cause::None && first.cause != FailureCause::Cause::NoBitmap)
        require(first.lastLine == lastWords);
    require(!first.lastLine.contains(QLatin1Char('\n')));
    require(output.contains(first.lastLine));
    if (first.cause == FailureCause::Cause::Unknown && !lastWords.isEmpty())
        require(FailureCause::message(first).endsWith(lastWords));
    // Every failure has something to tell the user.
    require(first.cause == FailureCause::Cause::None || !FailureCause::message(first).isEmpty());

    // Whatever came before, the device's rejection in the loader's last words is the cause,
    // with the tries it names; only the device's refusal to try at all comes first.
    if (outcome != Outcome::BitmapReady) {
        const QString rejected = QStringLiteral("Error: Password rejected by device (4 tries left)");
        const QString then = output + QStringLiteral("\nDevice PIN: 2a5c3f10\nSending password\nstep\n") + rejected + '\n';
        const FailureCause::Diagnosis d = FailureCause::diagnose(outcome, exitStatus, then);
        if (then.contains(QLatin1String("Fewer than 3 password tries remaining"), Qt::CaseInsensitive)) {
            require(d.cause == FailureCause::Cause::TooFewTries);
        } else {
            require(d.cause == FailureCause::Cause::PasswordRejected);
            require(d.triesLeft == 4 && d.passwordSent && d.lastLine == rejected);
        }
    }
    return 0;
}
