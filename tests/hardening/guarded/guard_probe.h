// Shows that a guard faults: a child process (this test program again)
// touches one byte of a guarded block, type or sample and reports the
// address it meant to touch and, from a vectored exception handler, the
// address that faulted. A fault kills only the child.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "tests/memory/guarded_block.h"

namespace corvantis::testing {

enum class ProbeTarget { kBlock, kMediaType, kSample };

struct ProbeRequest {
  ProbeTarget target;
  GuardMode mode;
  LONG size;    // bytes of the block, format block or sample buffer
  LONG offset;  // of the byte touched, from the first byte (-1: just before)
  bool write;
};

struct ProbeResult {
  bool started = false;
  DWORD exitCode = 0;
  bool survived = false;   // the touch returned
  bool faulted = false;    // the handler saw an access violation
  bool faultWrite = false;
  uintptr_t target = 0;    // the address the child touched
  uintptr_t faultAddress = 0;
  std::string output;      // everything the child wrote, for messages
};

// Runs one probe in a child and waits for it (at most a minute).
ProbeResult RunProbe(const ProbeRequest& request);

// The exit code of a child whose touch faulted.
constexpr DWORD kProbeFaultExit = 0xC0DEu;

}  // namespace corvantis::testing
