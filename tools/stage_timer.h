// Where a stream's time goes: reading input, copying it into samples, the
// graph (transform and delivery), writing output. Printed at the end when
// CORVANTIS_PROFILE is set in the environment; costs two clock reads per
// stage and frame otherwise.
#pragma once
#include <windows.h>

#include <cstdint>

namespace corvantis::host {

enum class Stage { kRead, kCopyIn, kGraph, kWrite, kCount };

class StageTimer {
 public:
  StageTimer();
  // Prints one line per stage, in milliseconds per frame, when enabled.
  void Report(int32_t frames) const;

  class Scope {
   public:
    Scope(StageTimer* timer, Stage stage);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    StageTimer* const timer_;
    const Stage stage_;
    LARGE_INTEGER begin_;
  };

 private:
  bool enabled_;
  LARGE_INTEGER frequency_, created_;
  int64_t ticks_[static_cast<int>(Stage::kCount)] = {};
};

}  // namespace corvantis::host
