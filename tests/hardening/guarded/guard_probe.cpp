/*
 * Touches one byte in a second copy of this program and reads back what became of it. RunProbe
 * puts the request as text into an environment variable, starts the copy with its output sent to a
 * temporary file, waits, and parses that file into the result. In the copy, the initialiser of
 * kChildRan finds the variable and calls RunChild, which sets up the guarded memory, touches it
 * and exits. The two sides share only the request text, the probe- lines and the exit codes, so a
 * change to one of these has to be made on both sides.
 */
#include "tests/hardening/guarded/guard_probe.h"

#include <strmif.h>
#include <vfwmsgs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/hardening/guarded/guarded_allocator.h"
#include "tests/hardening/guarded/guarded_media_type.h"

namespace corvantis::testing {
namespace {

// Must stay the same text as the narrow name that kChildRan looks up, or the child would run the
// tests instead of the probe.
constexpr wchar_t kProbeVariable[] = L"CORVANTIS_GUARD_PROBE";
constexpr DWORD kProbeTimeoutMs = 60000;

// These words are what ParseRequest compares against in the child.
const char* TargetName(ProbeTarget target) {
  switch (target) {
    case ProbeTarget::kBlock: return "block";
    case ProbeTarget::kMediaType: return "type";
    case ProbeTarget::kSample: return "sample";
  }
  return "?";
}

// The child's side. Output goes straight to the standard output handle: the
// handler must not depend on the C runtime's buffers.
void Say(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
            nullptr);
}

LONG CALLBACK ReportFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  // An access violation carries two parameters: the kind of access (0 for a read) and the address.
  // Other exceptions pass on to the next handler.
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  char line[64];
  std::snprintf(line, sizeof line, "probe-fault %c 0x%08lx\n",
                record->ExceptionInformation[0] ? 'w' : 'r',
                static_cast<unsigned long>(record->ExceptionInformation[1]));
  Say(line);
  // Ends the child here, with no exit handlers run. Resuming at the faulting instruction would
  // only fault again.
  TerminateProcess(GetCurrentProcess(), kProbeFaultExit);
  return EXCEPTION_CONTINUE_SEARCH;
}

// "block|type|sample after|before SIZE OFFSET r|w"
bool ParseRequest(const char* text, ProbeRequest* request) {
  char target[16] = {}, mode[16] = {}, access = 0;
  long size = 0, offset = 0;
  // The widths of 15 leave room for the terminator, and the blank before %c skips the space in
  // front of the letter. For example, "block after 903 903 r" reads the first byte past a block of
  // 903.
  if (std::sscanf(text, "%15s %15s %ld %ld %c", target, mode, &size, &offset, &access) != 5) {
    return false;
  }
  if (!std::strcmp(target, "block")) {
    request->target = ProbeTarget::kBlock;
  } else if (!std::strcmp(target, "type")) {
    request->target = ProbeTarget::kMediaType;
  } else if (!std::strcmp(target, "sample")) {
    request->target = ProbeTarget::kSample;
  } else {
    return false;
  }
  // Any word other than "before" selects the guard after the block.
  request->mode = !std::strcmp(mode, "before") ? GuardMode::kBefore : GuardMode::kAfter;
  request->size = size;
  request->offset = offset;
  request->write = access == 'w';
  return true;
}

void Touch(BYTE* address, bool write) {
  char line[48];
  std::snprintf(line, sizeof line, "probe-target 0x%08lx\n",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
  // Written before the access, so that the address is in the output even when the touch faults.
  Say(line);
  // Volatile keeps the compiler from dropping a write that nobody reads, or a read whose value is
  // unused.
  volatile BYTE* byte = address;
  if (write) {
    *byte = 0x5A;
  } else {
    const BYTE value = *byte;
    (void)value;
  }
  Say("probe-survived\n");
}

// Ends with exit code 2 for a request it cannot parse, 3 when the memory cannot be set up, 0 when
// the touch returned, and kProbeFaultExit through ReportFault.
[[noreturn]] void RunChild(const char* text) {
  ProbeRequest request{};
  if (!ParseRequest(text, &request)) {
    Say("probe-bad-request\n");
    ExitProcess(2);
  }
  // The 1 puts the handler at the head of the vectored list, and vectored handlers run before any
  // frame-based one.
  AddVectoredExceptionHandler(1, ReportFault);
  switch (request.target) {
    case ProbeTarget::kBlock: {
      GuardedBlock block(request.mode);
      BYTE* data = block.Place(static_cast<size_t>(request.size));
      if (!data) ExitProcess(3);
      Touch(data + request.offset, request.write);
      break;
    }
    case ProbeTarget::kMediaType: {
      GuardedMediaType type(request.mode);
      AM_MEDIA_TYPE fields{};
      const std::vector<BYTE> format(static_cast<size_t>(request.size), 0x11);
      if (!type.Assign(fields, format.data(), static_cast<ULONG>(request.size))) ExitProcess(3);
      Touch(type.get()->pbFormat + request.offset, request.write);
      break;
    }
    case ProbeTarget::kSample: {
      GuardedAllocator* allocator = GuardedAllocator::Create(request.mode);
      // An alignment of 1 keeps the granted size equal to the asked one in both modes, so an
      // offset equal to the size is the first byte past the buffer.
      ALLOCATOR_PROPERTIES asked = {1, request.size, 1, 0}, granted = {};
      IMediaSample* sample = nullptr;
      BYTE* data = nullptr;
      if (!allocator || allocator->SetProperties(&asked, &granted) != S_OK ||
          allocator->Commit() != S_OK || allocator->GetBuffer(&sample, nullptr, nullptr, 0) != S_OK ||
          sample->GetPointer(&data) != S_OK) {
        ExitProcess(3);
      }
      Touch(data + request.offset, request.write);
      break;
    }
  }
  ExitProcess(0);
}

// A child started by RunProbe probes before any test runs, and exits.
[[maybe_unused]] const bool kChildRan = [] {
  // RunChild does not return, so the false below is reached only in a process started without the
  // variable.
  if (const char* text = std::getenv("CORVANTIS_GUARD_PROBE")) RunChild(text);
  return false;
}();

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

std::string ReadAll(const std::wstring& path) {
  std::string text;
  // Sharing for writing lets the file open even while another handle to it is still open for
  // writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  return text;
}

// Searches for each marker anywhere in the text, so other output around the lines does no harm.
// Empty output leaves every field at its default.
void ParseOutput(ProbeResult* result) {
  const std::string& text = result->output;
  unsigned long address = 0;
  char access = 0;
  size_t at = text.find("probe-target ");
  if (at != std::string::npos && std::sscanf(text.c_str() + at, "probe-target 0x%lx", &address) == 1) {
    result->target = address;
  }
  at = text.find("probe-fault ");
  if (at != std::string::npos &&
      std::sscanf(text.c_str() + at, "probe-fault %c 0x%lx", &access, &address) == 2) {
    result->faulted = true;
    result->faultWrite = access == 'w';
    result->faultAddress = address;
  }
  result->survived = text.find("probe-survived") != std::string::npos;
}

}  // namespace

ProbeResult RunProbe(const ProbeRequest& request) {
  ProbeResult result;
  char order[96];
  std::snprintf(order, sizeof order, "%s %s %ld %ld %c", TargetName(request.target),
                GuardModeName(request.mode), static_cast<long>(request.size),
                static_cast<long>(request.offset), request.write ? 'w' : 'r');

  wchar_t folder[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // The 0 makes the call create an empty file under a unique name, which CREATE_ALWAYS then opens
  // again and truncates.
  if (!GetTempFileNameW(folder, L"gpr", 0, path)) return result;
  // The handle has to be inheritable, and CreateProcessW told to pass handles on, for the child to
  // write to it.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return result;

  // The child inherits the variable; this process drops it again at once.
  std::wstring wideOrder(order, order + std::strlen(order));
  // With no environment block given, the child gets a copy of this process's variables, so the
  // request must be set before the start. Calls to RunProbe must not overlap, since the variable
  // belongs to the whole process.
  SetEnvironmentVariableW(kProbeVariable, wideOrder.c_str());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process = {};
  const std::wstring program = ThisProgram();
  const std::wstring commandLine = L"\"" + program + L"\"";
  // CreateProcessW may write into its command line, so it gets a terminated buffer of its own.
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(L'\0');
  const BOOL created = CreateProcessW(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kProbeVariable, nullptr);
  // This handle was opened without sharing for deletion, so it must be closed before DeleteFileW
  // can succeed.
  CloseHandle(out);
  if (created) {
    result.started = true;
    if (WaitForSingleObject(process.hProcess, kProbeTimeoutMs) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 1);
      // TerminateProcess only starts the ending; the second wait lets the child finish before its
      // exit code and output are read.
      WaitForSingleObject(process.hProcess, kProbeTimeoutMs);
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  result.output = ReadAll(path);
  DeleteFileW(path);
  ParseOutput(&result);
  return result;
}

}  // namespace corvantis::testing
