// A recorder of the GDI and GDI+ calls this executable makes, installed in
// its import table, so a test can see exactly which calls the back-ends
// make, in which order and with which arguments, and can make one of them
// fail. Only the calls made while a CallRecording is open are recorded or
// failed; outside one every call goes straight to the platform.
//
// Each entry is one line such as
//   "StretchBlt(dc2, 1 1 5 3, dc1, 1 2 10 7, SRCCOPY)".
// Handles and pointers appear by name: what a call creates is named after
// its kind and the order of creation in the recording (dc1, dib1, img1,
// gfx1, mem1), addresses a test names itself by that name, null as "null"
// and anything else in hex. A release the platform refuses (DeleteDC,
// DeleteObject, GdipDisposeImage, GdipDeleteGraphics) ends in " failed".
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <string>
#include <vector>

namespace corvantis::testing {

enum class PlatformCall {
  CreateDIBSection,
  GdipAlloc,
  GdipCreateBitmapFromScan0,
  GdipCloneImage,
  GdipBitmapLockBits,
  GdipBitmapUnlockBits,
};

// True once every hooked function was found in the import table (and the
// hooks are in place). Installs on first use.
bool PlatformCallsInstalled();

// While it lives, calls are recorded and the failures it was told of are
// made. At most one exists at a time.
class CallRecording {
 public:
  CallRecording();
  ~CallRecording();
  CallRecording(const CallRecording&) = delete;
  CallRecording& operator=(const CallRecording&) = delete;

  // What was recorded so far.
  std::vector<std::string> Calls() const;
  // Forgets what was recorded (names stay).
  void Clear();
  // Names `address` in the entries that follow.
  void Name(const void* address, const std::string& name);
  // The name an address has in the entries ("" if none).
  std::string NameOf(const void* address) const;

  // Call number `skip` (from 0) of `call` from now on fails: CreateDIBSection
  // and GdipAlloc return null; the GDI+ calls return `status` (a bitmap or
  // copy that fails comes back null) without reaching GDI+.
  void Fail(PlatformCall call, int skip, Gdiplus::GpStatus status = Gdiplus::GenericError);
};

}  // namespace corvantis::testing
