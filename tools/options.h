// The command line of the host program, parsed without side effects so that
// every mistake is reported before anything is loaded or written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace corvantis::host {

enum class Command { kResize, kDemo };

enum class RawFormat { kNone, kRgb24, kRgb32 };

struct HostOptions {
  Command command = Command::kResize;
  std::wstring input;   // file, folder, or "-" for a raw stream on stdin
  std::wstring output;  // file, folder, or "-" for a raw stream on stdout
  bool hasSize = false;
  int32_t width = 0;
  int32_t height = 0;
  bool hasFlag = false;
  int32_t flag = 0;
  bool hasMethod = false;
  int32_t method = 0;
  bool topDown = false;
  std::wstring dll;     // empty: the registered class
  bool hasInputSize = false;
  int32_t inputWidth = 0;
  int32_t inputHeight = 0;
  RawFormat format = RawFormat::kNone;
};

// Parses the arguments after the program name. On failure returns false and
// sets `error` to one line naming the problem.
bool ParseOptions(const std::vector<std::wstring>& args, HostOptions* options,
                  std::string* error);

// "640x480" with both parts in 1 .. 65535. False for anything else.
bool ParseSize(const std::wstring& text, int32_t* width, int32_t* height);

// The usage text.
const char* UsageText();

}  // namespace corvantis::host
