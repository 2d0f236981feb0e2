#pragma once

#include <string_view>

// Carried by the simulated handheld's program alone: a Kestrix tells from the loader
// it embeds (which kestrix-embed can replace after the build) that it is a demonstration.
#define KESTRIX_SIMULATED_HANDHELD_MARKER "Kestrix simulated handheld: every capture is made up (7f3a9c)"

// True when a loader program's bytes are the simulated handheld's.
inline bool isSimulatedHandheld(std::string_view program)
{
    return program.find(KESTRIX_SIMULATED_HANDHELD_MARKER) != std::string_view::npos;
}
