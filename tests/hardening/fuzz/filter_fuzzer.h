// The seeded fuzz of one CScaleFilter, driven directly as the platform and
// a host would drive it: the input pin connected with ReceiveConnection,
// type tests, the control interfaces, buffer negotiation with a guarded
// allocator, and frames through Transform in guarded samples. Every call
// gets hostile values about half the time; after every case the filter's
// answer must be the one its model documents, everything the host can read
// back must equal the model (so a refusal changed nothing), and every frame
// of our own scalers must equal the core's byte for byte.
#pragma once

#include <cstdint>
#include <memory>

namespace corvantis::testing {

class FuzzSession;

enum class FuzzAction {
  kConnect,
  kDisconnect,
  kCheckInputType,
  kInputQueryAccept,
  kOutputQueryAccept,
  kCheckTransform,
  kPutSize,
  kPutFlag,
  kPutMethod,
  kPutMediaType,
  kPutExtra,
  kSetMediaType,
  kGetMediaType,
  kNullGetters,
  kDecideBufferSize,
  kFrame,
  kCount
};

const char* FuzzActionName(FuzzAction action);

struct FuzzCounts {
  uint64_t inputs = 0;
  uint64_t refused = 0;
  uint64_t frames = 0;
  uint64_t framesCompared = 0;  // our own pass: whole buffer compared
  uint64_t framesScaled = 0;    // compared and not declined
  uint64_t sessions = 0;
  uint64_t perAction[static_cast<int>(FuzzAction::kCount)] = {};
};

class FilterFuzzer {
 public:
  explicit FilterFuzzer(uint32_t seed);
  ~FilterFuzzer();
  FilterFuzzer(const FilterFuzzer&) = delete;
  FilterFuzzer& operator=(const FilterFuzzer&) = delete;

  // Runs `inputs` cases, a fresh filter every few thousand; stops at the
  // first failed check (the model no longer knows the filter's state then).
  void Run(uint64_t inputs);
  const FuzzCounts& counts() const { return counts_; }

 private:
  std::unique_ptr<FuzzSession> session_;
  uint32_t seed_;
  FuzzCounts counts_;
};

}  // namespace corvantis::testing
