#pragma once

// Carried by the simulated handheld's program alone: a Kestrix tells from the loader
// it embeds (which kestrix-embed can replace after the build) that it is a demonstration.
#define KESTRIX_SIMULATED_HANDHELD_MARKER "Kestrix simulated handheld: every capture is made up (7f3a9c)"
