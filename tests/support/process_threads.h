// The threads of this process, to show that a filter leaves none of its
// own behind.
#pragma once

namespace corvantis::testing {

// The number of threads this process has now, or -1 when the system cannot
// say.
int CountProcessThreads();

}  // namespace corvantis::testing
