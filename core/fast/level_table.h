// The engine's level tables, one per kind of row and instruction set, named
// by the level they serve. Declarations only, so that the instruction-set
// files may include it.
#pragma once

#include "core/fast/cpu_features.h"

namespace corvantis {

// The table of rows of kind `Table` that this build compiled for `level`;
// null when it has none. Each table's header declares its specialisation;
// level_tables.cpp defines them all.
template <typename Table>
const Table* LevelTable(SimdLevel level);

}  // namespace corvantis
