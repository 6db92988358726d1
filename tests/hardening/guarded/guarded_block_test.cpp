// The guarded block: every byte of it can be written and read back, it
// lies exactly against its guard with the alignment and prefix asked for,
// and a touch one byte outside it faults (in a child process) at exactly
// the address past its end or before its start.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>

#include "tests/hardening/guarded/guard_mode_param.h"
#include "tests/hardening/guarded/guard_probe.h"
#include "tests/memory/guarded_block.h"

namespace corvantis::testing {
namespace {

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

struct PlaceCase {
  size_t size, prefix, align;
};

const PlaceCase kPlaceCases[] = {
    {0, 0, 1},     {1, 0, 1},     {3, 0, 1},       {4095, 0, 1},   {4096, 0, 1},
    {4097, 0, 1},  {903, 0, 1},   {96, 0, 16},     {100, 8, 16},   {12, 5, 4},
    {8192, 0, 4096}, {64, 0, 65536}, {33, 100, 32},
};

class BlockPlacement : public ::testing::TestWithParam<GuardMode> {};

TEST_P(BlockPlacement, EveryByteIsUsableAndTheGuardIsRightBesideIt) {
  const GuardMode mode = GetParam();
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(::testing::Message() << "guard " << GuardModeName(mode) << ", size " << c.size
                                      << ", prefix " << c.prefix << ", align " << c.align);
    GuardedBlock block(mode);
    BYTE* data = block.Place(c.size, c.prefix, c.align);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(block.size(), c.size);
    // The prefix and the block are ours: write all of them, read them back.
    BYTE* const start = data - c.prefix;
    for (size_t i = 0; i < c.prefix + c.size; ++i) start[i] = static_cast<BYTE>(i * 7 + 1);
    for (size_t i = 0; i < c.prefix + c.size; ++i) {
      ASSERT_EQ(start[i], static_cast<BYTE>(i * 7 + 1)) << "byte " << i;
    }
    if (mode == GuardMode::kAfter) {
      EXPECT_EQ(block.GuardAddress(), data + c.size);
      EXPECT_TRUE(IsNoAccess(data + c.size)) << "no guard after the last byte";
      if (c.size % c.align == 0) {
        EXPECT_EQ(Address(data) % c.align, 0u);
      }
    } else {
      EXPECT_EQ(Address(data) % c.align, 0u);
      const size_t gap = (c.prefix + c.align - 1) / c.align * c.align;
      EXPECT_EQ(block.GuardAddress(), data - gap - 1);
      EXPECT_TRUE(IsNoAccess(data - gap - 1)) << "no guard before the first byte";
    }
  }
}

TEST_P(BlockPlacement, PlacingAgainReusesThePagesAndKeepsTheGuard) {
  GuardedBlock block(GetParam());
  BYTE* first = block.Place(5000);
  ASSERT_NE(first, nullptr);
  // Smaller blocks fit the pages already held; the guard stays exact.
  for (size_t size : {size_t{4999}, size_t{1}, size_t{0}, size_t{777}}) {
    BYTE* data = block.Place(size);
    ASSERT_NE(data, nullptr);
    if (GetParam() == GuardMode::kAfter) {
      EXPECT_EQ(data + size, first + 5000) << size;
      EXPECT_TRUE(IsNoAccess(data + size));
    } else {
      EXPECT_EQ(data, first) << size;
      EXPECT_TRUE(IsNoAccess(data - 1));
    }
    if (size > 0) std::memset(data, 0xA5, size);
  }
  // A larger one needs new pages, guarded as well.
  BYTE* large = block.Place(3 * 4096 + 1);
  ASSERT_NE(large, nullptr);
  std::memset(large, 0x5A, 3 * 4096 + 1);
  EXPECT_TRUE(IsNoAccess(GetParam() == GuardMode::kAfter ? large + 3 * 4096 + 1 : large - 1));
}

TEST_P(BlockPlacement, RefusesAlignmentsItCannotHonour) {
  GuardedBlock block(GetParam());
  EXPECT_EQ(block.Place(16, 0, 0), nullptr);
  EXPECT_EQ(block.Place(16, 0, 3), nullptr);
  EXPECT_EQ(block.Place(16, 0, 2 * GuardedBlock::kMaxAlign), nullptr);
  EXPECT_EQ(block.data(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothModes, BlockPlacement, BothGuardModes(), GuardModeCaseName);

// One touch in a child: out of bounds it must fault at exactly the byte
// touched, in bounds it must not fault at all (so the child itself is sound).
struct ProbeCase {
  const char* name;
  ProbeRequest request;
  bool faults;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

const ProbeCase kProbeCases[] = {
    {"BlockReadPastEnd", {ProbeTarget::kBlock, GuardMode::kAfter, 13, 13, false}, true},
    {"BlockWritePastEnd", {ProbeTarget::kBlock, GuardMode::kAfter, 4097, 4097, true}, true},
    {"EmptyBlockRead", {ProbeTarget::kBlock, GuardMode::kAfter, 0, 0, false}, true},
    {"BlockReadBeforeStart", {ProbeTarget::kBlock, GuardMode::kBefore, 13, -1, false}, true},
    {"BlockWriteBeforeStart", {ProbeTarget::kBlock, GuardMode::kBefore, 1, -1, true}, true},
    {"FormatReadPastEnd", {ProbeTarget::kMediaType, GuardMode::kAfter, 87, 87, false}, true},
    {"FormatReadBeforeStart", {ProbeTarget::kMediaType, GuardMode::kBefore, 88, -1, false}, true},
    {"SampleWritePastEnd", {ProbeTarget::kSample, GuardMode::kAfter, 903, 903, true}, true},
    {"SampleWriteBeforeStart", {ProbeTarget::kSample, GuardMode::kBefore, 903, -1, true}, true},
    {"LastByteIsFine", {ProbeTarget::kSample, GuardMode::kAfter, 903, 902, true}, false},
    {"FirstByteIsFine", {ProbeTarget::kBlock, GuardMode::kBefore, 13, 0, false}, false},
};

class GuardFault : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(GuardFault, FaultsExactlyOutsideTheBuffer) {
  const ProbeCase& c = GetParam();
  const ProbeResult result = RunProbe(c.request);
  ASSERT_TRUE(result.started) << "could not start the child";
  ASSERT_NE(result.target, 0u) << "the child did not get to its touch:\n" << result.output;
  if (c.faults) {
    EXPECT_EQ(result.exitCode, kProbeFaultExit) << result.output;
    EXPECT_TRUE(result.faulted) << result.output;
    EXPECT_FALSE(result.survived) << result.output;
    EXPECT_EQ(result.faultAddress, result.target) << result.output;
    EXPECT_EQ(result.faultWrite, c.request.write) << result.output;
  } else {
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_TRUE(result.survived) << result.output;
    EXPECT_FALSE(result.faulted) << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(ChildProcess, GuardFault, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace corvantis::testing
