// The threads of this process: Corvantis makes none of its own, so a cycle
// that leaves one behind has leaked it.
#pragma once

namespace corvantis::testing {

// The number of threads this process has now, or -1 when the system cannot
// say.
int CountProcessThreads();

}  // namespace corvantis::testing
