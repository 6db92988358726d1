// Checks of the core's arithmetic that touches no pixel: the stride and
// image size formulas, the plan's invariants, the bounds of a pass and the
// integer-weight proof.
#pragma once

#include "core/resize_plan.h"
#include "fuzz_case.h"

namespace corvantis::testing {

void CheckFrameFormulas(const FuzzCase& c);

// `plan` is what ComputeResizePlan gave for the case's settings.
void CheckPlanInvariants(const FuzzCase& c, const ResizePlan& plan);

// Runs the bounds over the plan with the case's sizes and pixel sizes, and
// with the extremes of their ranges.
void CheckBounds(const FuzzCase& c, const ResizePlan& plan);

void CheckIntegerWeight(double fraction);

}  // namespace corvantis::testing
