// corvantis-host: runs pictures and video through a DirectShow graph with
// the Corvantis filter in it.
#include <windows.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/demo_command.h"
#include "tools/options.h"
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

  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    corvantis::host::ReportError("cannot initialise COM");
    return 1;
  }
  // The filter's GDI+ methods need GDI+ started by its host.
  Gdiplus::GdiplusStartupInput startup;
  ULONG_PTR gdiplusToken = 0;
  if (Gdiplus::GdiplusStartup(&gdiplusToken, &startup, nullptr) != Gdiplus::Ok) {
    corvantis::host::ReportError("cannot start GDI+");
    CoUninitialize();
    return 1;
  }
  // Every filter is released inside RunCommand, before GDI+ goes.
  const int code = RunCommand(options);
  Gdiplus::GdiplusShutdown(gdiplusToken);
  CoUninitialize();
  return code;
}
