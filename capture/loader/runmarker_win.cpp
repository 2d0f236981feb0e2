#include "capture/loader/runmarker.h"

int RunMarker::endMarked() const
{
    return 0; // the run's job object ends what the loader started, when the run goes
}
