// The command line of the host program, parsed without side effects so that
// every mistake is reported before anything is loaded or written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace corvantis::host {

enum class Command { kResize, kDemo, kHelp, kVersion };

enum class RawFormat { kNone, kRgb24, kRgb32 };

struct HostOptions {
  Command command = Command::kResize;
  std::wstring input;   // file, folder, or "-" for a raw stream on stdin
  std::wstring output;  // file, folder, or "-" for a raw stream on stdout
  bool hasSize = false;
  int32_t width = 0;
  int32_t height = 0;
  bool hasFlag = false;
  int32_t flag = 0;     // any integer: the filter decides what it means
  bool hasMethod = false;
  int32_t method = 0;   // any integer: the filter refuses what it lacks
  bool topDown = false;
  std::wstring dll;     // empty: the registered class
  bool hasInputSize = false;
  int32_t inputWidth = 0;
  int32_t inputHeight = 0;
  RawFormat format = RawFormat::kNone;
  // Raw frames in a file mapped by both sides, slot numbers on the standard
  // handles (tools/shared_frames.h); empty: the frames themselves.
  std::wstring sharedFrames;
  int32_t slots = 0;
};

// Parses the arguments after the program name. On failure returns false and
// sets `error` to one line naming the problem.
bool ParseOptions(const std::vector<std::wstring>& args, HostOptions* options,
                  std::string* error);

// "640x480" with both parts in 1 .. 65535. False for anything else.
bool ParseSize(const std::wstring& text, int32_t* width, int32_t* height);

// The scaling methods and flags by name, in number order.
struct NamedValue {
  const char* name;
  int32_t value;
  const char* description;
};
const std::vector<NamedValue>& MethodNames();
const std::vector<NamedValue>& FlagNames();

// The name of a method or flag number, or empty when it has none.
std::string MethodName(int32_t method);

// How the user called us: CORVANTIS_PROGRAM when a wrapper sets it (the
// ./corvantis script), else "corvantis-host".
std::string ProgramName();

// The short usage text, and the full help with every method, flag and
// default.
std::string UsageText();
std::string HelpText();
std::string VersionText();

}  // namespace corvantis::host
