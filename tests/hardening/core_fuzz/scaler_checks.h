// Each pixel mover of the core called directly over exact heap buffers:
// the row copy against a plain model, the reference scalers against each
// other, and the tables of both scalers at every instruction set level
// against the reference scalers, byte for byte.
#pragma once

#include "core/resize_plan.h"
#include "fuzz_case.h"

namespace corvantis::testing {

// The identity copy of the plan, when CopyFitsBuffers lets it run.
void CheckRowCopy(const FuzzCase& c, const ResizePlan& plan);

// `fromPlanner`: the plan came from ComputeResizePlan, so a pass that fits
// the buffers must also keep the nearest-neighbour positions in the frame.
// Other plans (with fuzzed fields) run the nearest-neighbour reference only
// where its contract holds.
void CheckReferenceScalers(const FuzzCase& c, const ResizePlan& plan, bool fromPlanner);

// Prepares and runs the tables of both scalers for the case's pixel size
// (3 for any size but 4) at every level this processor runs, and the
// resampling tables. Returns how many preparations built.
int CheckTables(const FuzzCase& c, const ResizePlan& plan);

// The resampling tables of the three methods over the plan: built exactly
// when the filters serve it, inside their stated bound, and every fast
// level's frame the reference's, byte for byte, nothing written outside the
// destination. Returns how many preparations built.
int CheckResampleTables(const FuzzCase& c, const ResizePlan& plan, const uint8_t* in);

}  // namespace corvantis::testing
