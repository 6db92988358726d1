// One filter of the fuzz from creation to destruction: the filter, its
// model, the upstream pin, the guarded types and allocators handed to it,
// and one case at a time. After every case the filter's answers and what
// the host reads back must be the model's; at the end every reference the
// filter took must be back.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <string>

#include "filter/scale_filter.h"
#include "framework/com_ptr.h"
#include "tests/filter/test_media_types.h"
#include "tests/hardening/fuzz/filter_fuzzer.h"
#include "tests/hardening/fuzz/filter_model.h"
#include "tests/hardening/fuzz/fuzz_random.h"
#include "tests/hardening/fuzz/hostile_types.h"
#include "tests/hardening/fuzz/stub_output_pin.h"
#include "tests/hardening/guarded/guarded_allocator.h"
#include "tests/hardening/guarded/guarded_media_type.h"
#include "tests/support/counting_unknown.h"

namespace corvantis::testing {

// Everything a host can read back, and the input pin's connection type.
struct Readback {
  int height = 0, width = 0;
  long flag = 0;
  int inHeight = 0, inWidth = 0;
  TypeRecord stored;
  bool connected = false;
  TypeRecord connection;
  bool operator==(const Readback& o) const {
    return height == o.height && width == o.width && flag == o.flag && inHeight == o.inHeight &&
           inWidth == o.inWidth && stored == o.stored && connected == o.connected &&
           connection == o.connection;
  }
};
std::string Describe(const Readback& readback);

class FuzzSession {
 public:
  FuzzSession(FuzzRandom& random, FuzzCounts& counts);
  ~FuzzSession();
  FuzzSession(const FuzzSession&) = delete;
  FuzzSession& operator=(const FuzzSession&) = delete;

  // One case, then the readback checks.
  void Step();

 private:
  GuardedMediaType& Type(int slot) { return types_[slot][random_.Below(2)]; }
  GUID StreamSubtype();
  // A case whose call answered anything but S_OK counts as refused.
  void Refused(HRESULT hr) {
    if (hr != S_OK) ++counts_.refused;
  }

  // Connection, type tests and the control interfaces (fuzz_session.cpp).
  void Connect();
  void Disconnect();
  void CheckInputType();
  void InputQueryAccept();
  void OutputQueryAccept();
  void CheckTransform();
  void PutSize(bool small);
  void PutFlag();
  void PutMethod();
  void PutMediaType();
  void PutExtra();
  void SetMediaType();
  void GetMediaType();
  void NullGetters();
  // Buffers and frames (fuzz_frames.cpp).
  void DecideBufferSize();
  void Frame();
  bool FrameTooCostly();
  LONG SampleBytes(int64_t nominal);
  IMediaSample* TakeSample(GuardedAllocator* allocator, LONG bytes);

  Readback Read();
  void ExpectModel(const Readback& now);

  FuzzRandom& random_;
  FuzzCounts& counts_;
  LONG baselineObjects_;
  CountingUnknown unknown_;
  StubOutputPin connector_;
  HostileTypes hostile_;
  FilterModel model_;
  CScaleFilter* filter_ = nullptr;
  ComPtr<IBaseFilter> owner_;
  IPin* input_ = nullptr;
  IPin* output_ = nullptr;
  // Two slots (a call may take two types), each in both guard modes.
  GuardedMediaType types_[2][2] = {
      {GuardedMediaType(GuardMode::kAfter), GuardedMediaType(GuardMode::kBefore)},
      {GuardedMediaType(GuardMode::kAfter), GuardedMediaType(GuardMode::kBefore)}};
  // Per guard mode: for DecideBufferSize, for input and for output samples.
  GuardedAllocator* decide_[2] = {};
  GuardedAllocator* in_[2] = {};
  GuardedAllocator* out_[2] = {};
  Readback last_;
};

}  // namespace corvantis::testing
