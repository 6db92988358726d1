// corvantis-host: runs pictures and video through a DirectShow graph with
// the Corvantis filter in it.
#include <windows.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/demo_command.h"
#include "tools/options.h"
#include "tools/raw_stream.h"
#include "tools/resize_command.h"

namespace {

// The console's output code page turned to UTF-8 for the run and back at
// its end, so the user's console keeps its own.
class ConsoleUtf8 {
 public:
  ConsoleUtf8() : previous_(GetConsoleOutputCP()) {
    if (previous_ != 0 && previous_ != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
  }
  ~ConsoleUtf8() {
    if (previous_ != 0 && previous_ != CP_UTF8) SetConsoleOutputCP(previous_);
  }
  ConsoleUtf8(const ConsoleUtf8&) = delete;
  ConsoleUtf8& operator=(const ConsoleUtf8&) = delete;

 private:
  const UINT previous_;  // 0 without a console
};

// With --arguments-on-stdin the rest of the command line comes first on
// standard input, so that a caller can start the host (Wine's start-up of a
// process above all) before it knows the frames' size: a byte count (32
// bits, little-endian, at most 64 KiB), then the arguments in UTF-8, each
// ended by a NUL. The frames follow on the same handle.
constexpr wchar_t kArgumentsOnStdin[] = L"--arguments-on-stdin";
constexpr uint32_t kMaxArgumentBytes = 64u << 10;

bool ReadArgumentsFromStdin(std::vector<std::wstring>* args, std::string* error) {
  corvantis::host::RawInput input(GetStdHandle(STD_INPUT_HANDLE));
  uint8_t count[4];
  if (input.ReadFull(count, sizeof count) != sizeof count) {
    *error = "--arguments-on-stdin: standard input ended before the arguments";
    return false;
  }
  const uint32_t bytes = uint32_t(count[0]) | uint32_t(count[1]) << 8 |
                         uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24;
  if (bytes > kMaxArgumentBytes) {
    *error = "--arguments-on-stdin: " + std::to_string(bytes) + " bytes of arguments (at most " +
             std::to_string(kMaxArgumentBytes) + ")";
    return false;
  }
  std::vector<char> text(bytes);
  if (input.ReadFull(reinterpret_cast<uint8_t*>(text.data()), bytes) != bytes) {
    *error = "--arguments-on-stdin: standard input ended inside the arguments";
    return false;
  }
  if (bytes > 0 && text.back() != '\0') {
    *error = "--arguments-on-stdin: the last argument has no NUL after it";
    return false;
  }
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = std::find(text.begin() + begin, text.end(), '\0') - text.begin();
    const int length = static_cast<int>(end - begin);
    std::wstring arg;
    if (length > 0) {
      const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + begin,
                                           length, nullptr, 0);
      if (wide <= 0) {
        *error = "--arguments-on-stdin: an argument is not UTF-8";
        return false;
      }
      arg.resize(static_cast<size_t>(wide));
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + begin, length, &arg[0],
                          wide);
    }
    args->push_back(arg);
    begin = end + 1;
  }
  return true;
}

// COM and GDI+ for the run (the filter's GDI+ methods need GDI+ started by
// its host), ended in the reverse order. Every filter is released inside
// RunCommand, before they go.
class Platform {
 public:
  Platform() = default;
  ~Platform() {
    if (gdiplusToken_) Gdiplus::GdiplusShutdown(gdiplusToken_);
    if (com_) CoUninitialize();
  }
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  bool Start(std::string* error) {
    if (com_) return true;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
      *error = "cannot initialise COM";
      return false;
    }
    com_ = true;
    Gdiplus::GdiplusStartupInput startup;
    if (Gdiplus::GdiplusStartup(&gdiplusToken_, &startup, nullptr) != Gdiplus::Ok) {
      gdiplusToken_ = 0;
      *error = "cannot start GDI+";
      return false;
    }
    return true;
  }

 private:
  bool com_ = false;
  ULONG_PTR gdiplusToken_ = 0;
};

int RunCommand(const corvantis::host::HostOptions& options) {
  using corvantis::host::Command;
  return options.command == Command::kDemo ? corvantis::host::RunDemo(options)
                                           : corvantis::host::RunResize(options);
}

}  // namespace

int main() {
  // Failures are reported as messages, never as dialogs.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Messages are UTF-8; a console shows them as such while we run (pipes
  // and files take the bytes as they are).
  const ConsoleUtf8 console;

  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  for (int i = 1; argv && i < count; ++i) args.emplace_back(argv[i]);
  if (argv) LocalFree(argv);

  corvantis::host::HostOptions options;
  std::string error;
  Platform platform;
  const auto onStdin = std::find(args.begin(), args.end(), kArgumentsOnStdin);
  if (onStdin != args.end()) {
    args.erase(onStdin);
    // The caller is still reading its input: COM and GDI+ start meanwhile.
    if (!platform.Start(&error)) {
      corvantis::host::ReportError(error);
      return 1;
    }
    if (!ReadArgumentsFromStdin(&args, &error)) {
      corvantis::host::ReportError(error);
      return 2;
    }
  }
  if (!corvantis::host::ParseOptions(args, &options, &error)) {
    corvantis::host::ReportError(error);
    std::fputs(corvantis::host::UsageText().c_str(), stderr);
    return 2;
  }
  if (options.command == corvantis::host::Command::kHelp) {
    std::fputs(corvantis::host::HelpText().c_str(), stdout);
    return 0;
  }
  if (options.command == corvantis::host::Command::kVersion) {
    std::fputs(corvantis::host::VersionText().c_str(), stdout);
    return 0;
  }
  if (!platform.Start(&error)) {
    corvantis::host::ReportError(error);
    return 1;
  }
  return RunCommand(options);
}
