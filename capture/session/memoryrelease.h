#pragma once

namespace Platform {

// Hands the heap's free pages back to the system: a flood of loader output or a large
// screen leaves much of it free, and the allocator keeps it otherwise.
void releaseFreeMemory();

}
