// The marker is kept in the program even though nothing in it reads the marker.
#include "common/simulatedhandheld.h"

extern "C" {
extern const char kestrix_simulated_handheld_marker[];
[[gnu::used]] const char kestrix_simulated_handheld_marker[] = KESTRIX_SIMULATED_HANDHELD_MARKER;
}
