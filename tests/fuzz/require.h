#pragma once

#include <cstdlib>

// A property that does not hold ends the run, and libFuzzer keeps the input that broke it.
inline void require(bool condition)
{
    if (!condition)
        std::abort();
}
