// The one picker of the engine: for a member of a level table, the best
// level at or below the one asked for that runs here and has it.
#pragma once

#include "core/fast/level_table.h"

namespace corvantis {

// What the picker chose, and the level whose table it came from.
template <typename Member>
struct Picked {
  Member row{};  // null (false) when no level serves
  SimdLevel level = SimdLevel::kC;
};

// Best level first. A level that does not run here, whose table this build
// lacks, whose member is null (or false) or whose table `serves` declines
// passes to the next one down; C is last. A special row that only a higher
// level has is null at C, so asking for it at a lower level gives null.
template <typename Table, typename Member, typename Serves>
Picked<Member> Pick(SimdLevel level, Member Table::*member, Serves serves) {
  for (int l = static_cast<int>(level); l >= static_cast<int>(SimdLevel::kC); --l) {
    const SimdLevel candidate = static_cast<SimdLevel>(l);
    const Table* table = LevelTable<Table>(candidate);
    if (!table || !SimdLevelRuns(candidate) || !(table->*member) || !serves(*table)) continue;
    return {table->*member, candidate};
  }
  return {};
}

template <typename Table, typename Member>
Picked<Member> Pick(SimdLevel level, Member Table::*member) {
  return Pick(level, member, [](const Table&) { return true; });
}

}  // namespace corvantis
