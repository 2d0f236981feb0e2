// libFuzzer target: the cause the window names for a failed capture, from how the loader
// ended, its exit status and its output. The first byte chooses the way it ended, the
// next four the exit status; the rest is the output, in whatever encoding.
#include "failurecause.h"

#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    const LoaderRun::Outcome outcomes[] = {LoaderRun::Outcome::BitmapReady, LoaderRun::Outcome::NoBitmap,
                                           LoaderRun::Outcome::TimedOut, LoaderRun::Outcome::StartFailed,
                                           LoaderRun::Outcome::PipeFailed};
    const LoaderRun::Outcome outcome = outcomes[data[0] % 5];
    std::int32_t exitStatus = 0;
    std::memcpy(&exitStatus, data + 1, sizeof exitStatus);
    const QString output = LoaderLog::decode(QByteArray(reinterpret_cast<const char *>(data + 5), qsizetype(size - 5)));

    const FailureCause::Diagnosis first = FailureCause::diagnose(outcome, exitStatus, output);
    const FailureCause::Diagnosis again = FailureCause::diagnose(outcome, exitStatus, output);
    // The same output always names the same cause.
    require(first.cause == again.cause && first.triesLeft == again.triesLeft && first.lastLine == again.lastLine);
    require(first.triesLeft >= -1);
    // The last line is one of the output's own lines, whole.
    require(!first.lastLine.contains(QLatin1Char('\n')));
    require(output.contains(first.lastLine));
    return 0;
}
