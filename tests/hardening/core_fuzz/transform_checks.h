// The frame transform (PrepareResize + Transform) over samples of exactly
// the chosen sizes, at every instruction set level, against the model:
// the first frame prepares and clears, the second runs on the prepared
// state, and a third (when the case asks) prepares again after the host
// switched method and flag.
#pragma once

#include "core/resize_plan.h"
#include "fuzz_case.h"
#include "transform_model.h"

namespace corvantis::testing {

// Returns the pass of the first frame (kNone: refused).
Pass CheckTransform(const FuzzCase& c);

}  // namespace corvantis::testing
