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
    // Tries are read only from a password's words, and never negative.
    require(first.triesLeft == -1 || (FailureCause::isPassword(first.cause) && first.triesLeft >= 0));
    // The last line is one of the output's own lines, whole.
    require(!first.lastLine.contains(QLatin1Char('\n')));
    require(output.contains(first.lastLine));
    // Every failure has something to tell the user.
    require(first.cause == FailureCause::Cause::None || !FailureCause::message(first).isEmpty());
    return 0;
}
