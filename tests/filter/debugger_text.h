// Captures the text a process writes to the debugger. OutputDebugStringA
// raises DBG_PRINTEXCEPTION_C with the text's length and address, and a
// vectored handler sees it in-process before the system's own handling
// (also under Wine), so no debugger is needed.
#pragma once

#include <windows.h>

#include <string>

namespace corvantis::testing {

// Records, while it lives, every debugger text of the process (any thread).
// One capture at a time.
class DebuggerTextCapture {
 public:
  DebuggerTextCapture();
  ~DebuggerTextCapture();
  DebuggerTextCapture(const DebuggerTextCapture&) = delete;
  DebuggerTextCapture& operator=(const DebuggerTextCapture&) = delete;

  // Everything written so far, concatenated.
  std::string Text() const;
  // Number of OutputDebugStringA calls seen.
  int Messages() const;
  void Clear();

  static LONG CALLBACK Handler(EXCEPTION_POINTERS* exception);

 private:
  void Append(const char* text, size_t length);

  mutable CRITICAL_SECTION lock_;
  void* handle_ = nullptr;
  std::string text_;
  int messages_ = 0;
};

// The one text the filter ever writes to the debugger.
extern const char kSwappedSizeText[];

}  // namespace corvantis::testing
