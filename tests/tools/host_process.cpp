/*
 * Starts corvantis-host.exe from the test's own folder with its three standard handles redirected,
 * and returns its exit code with what it wrote. Both runners open the handles, pass them to
 * RunWithHandles with a callback that runs before the wait for the child, then read the captured
 * files back and delete them. Standard error goes to a file in the scratch folder in both; the
 * other two streams may be files or, in RunHostThrough, pipes. The remaining functions make, list,
 * read and remove the files tests work on.
 */
#include "tests/tools/host_process.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "tools/image_file.h"

namespace corvantis::host::testing {
namespace {

// An empty argument becomes "" so that it still counts as one, and a b becomes "a b"; an argument
// without blanks or quotes passes unchanged.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

// The handle must be inheritable, or the child could not use it as a standard stream. Writing
// creates or empties the file; reading needs it to exist.
HANDLE OpenInheritable(const std::wstring& path, bool write) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Works depth first, since RemoveDirectoryW takes only an empty folder. For a folder that does not
// exist the calls just fail, and their results are ignored.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two entries would recurse without end or climb into the parent; continue
      // still runs the loop's FindNextFileW.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    // An open search would keep the folder from going away below.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

ScratchFolder::ScratchFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  static LONG counter = 0;
  // The process id separates test programs running at once, the counter the folders within one.
  // Ids are reused, so a folder left by an earlier process is cleared first.
  path_ = std::wstring(temp) + L"corvantis-tools-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(InterlockedIncrement(&counter));
  RemoveTree(path_);
  CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

std::wstring BinaryFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// True for folders as well as files.
bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> FolderNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The order of a search depends on the file system; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> FileBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  std::string ignored;
  ReadWholeFile(path, &bytes, &ignored);
  return bytes;
}

namespace {

HostRun RunWithHandles(const std::vector<std::wstring>& args, HANDLE in, HANDLE out, HANDLE err,
                       const std::function<void()>& whileRunning) {
  HostRun run;
  const std::wstring exe = BinaryFolder() + L"\\corvantis-host.exe";
  std::wstring commandLine = Quote(exe);
  for (const std::wstring& arg : args) commandLine += L" " + Quote(arg);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into its command line, so it gets a zero-terminated buffer of its
  // own.
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(L'\0');
  if (CreateProcessW(exe.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    whileRunning();
    // Waits at most two minutes, counted from the callback's return.
    WaitForSingleObject(process.hProcess, 120000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.exitCode = code;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    // The callback owns handles that it must close even when no child started; exitCode then keeps
    // its initial value.
    whileRunning();
  }
  return run;
}

// A pipe whose `inherited` end the child gets; the other end stays ours.
bool MakePipe(bool childReads, HANDLE* inherited, HANDLE* ours) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 1 << 16)) return false;
  *inherited = childReads ? read : write;
  *ours = childReads ? write : read;
  // CreatePipe made both ends inheritable. A child holding a copy of the write end of its own
  // input would never see that input end.
  SetHandleInformation(*ours, HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

HostRun RunHostThrough(const std::vector<std::wstring>& args, const ScratchFolder& scratch,
                       const std::vector<uint8_t>& input, Channel in, Channel out) {
  const std::wstring inPath = scratch.Path(L"host-stdin.bin");
  const std::wstring outPath = scratch.Path(L"host-stdout.bin");
  const std::wstring errPath = scratch.Path(L"host-stderr.txt");
  HANDLE childIn = nullptr, feed = nullptr, childOut = nullptr, drain = nullptr;
  std::string ignored;
  if (in == Channel::kPipe) {
    MakePipe(true, &childIn, &feed);
  } else {
    WriteWholeFile(inPath, input, &ignored);
    childIn = OpenInheritable(inPath, false);
  }
  if (out == Channel::kPipe) {
    MakePipe(false, &childOut, &drain);
  } else {
    childOut = OpenInheritable(out == Channel::kDevNull ? L"Z:\\dev\\null" : outPath, true);
  }
  HANDLE err = OpenInheritable(errPath, true);
  HostRun run;
  std::vector<uint8_t> drained;
  run = RunWithHandles(args, childIn, childOut, err, [&] {
    // Our copies of the child's ends go first, so that the pipes end when
    // the child's ends close.
    CloseHandle(childIn);
    CloseHandle(childOut);
    childIn = childOut = nullptr;
    // Feeding needs its own thread: a pipe holds a limited amount, so a child blocked on full
    // output would stop reading while we were still writing.
    std::thread feeder([&] {
      if (!feed) return;
      size_t done = 0;
      while (done < input.size()) {
        DWORD wrote = 0;
        // For example, 150000 bytes go out as 65536, 65536 and 18928. A failed write means the
        // child stopped reading, which merely ends the feeding.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(input.size() - done, 1 << 16));
        if (!WriteFile(feed, input.data() + done, chunk, &wrote, nullptr) || wrote == 0) break;
        done += wrote;
      }
      // Tells the child that its input has ended.
      CloseHandle(feed);
    });
    if (drain) {
      uint8_t chunk[1 << 16];
      DWORD got = 0;
      // Ends once the last write end of the pipe is closed, normally when the child exits.
      while (ReadFile(drain, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        drained.insert(drained.end(), chunk, chunk + got);
      }
      CloseHandle(drain);
    }
    // The thread uses this function's locals by reference, so it must finish before they go.
    feeder.join();
  });
  CloseHandle(err);
  if (out == Channel::kPipe) {
    run.out.swap(drained);
  } else if (out == Channel::kFile) {
    ReadWholeFile(outPath, &run.out, &ignored);
  }
  std::vector<uint8_t> errBytes;
  ReadWholeFile(errPath, &errBytes, &ignored);
  run.err.assign(errBytes.begin(), errBytes.end());
  DeleteFileW(inPath.c_str());
  DeleteFileW(outPath.c_str());
  DeleteFileW(errPath.c_str());
  return run;
}

HostRun RunHost(const std::vector<std::wstring>& args, const ScratchFolder& scratch,
                const std::wstring& stdinPath) {
  const std::wstring outPath = scratch.Path(L"host-stdout.bin");
  const std::wstring errPath = scratch.Path(L"host-stderr.txt");
  HANDLE in = stdinPath.empty() ? OpenInheritable(scratch.Path(L"host-stdin-empty.bin"), true)
                                : OpenInheritable(stdinPath, false);
  HANDLE out = OpenInheritable(outPath, true);
  HANDLE err = OpenInheritable(errPath, true);
  // With files on all three streams there is nothing to feed or drain, so the callback is empty.
  HostRun run = RunWithHandles(args, in, out, err, [] {});
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  std::string ignored;
  ReadWholeFile(outPath, &run.out, &ignored);
  std::vector<uint8_t> errBytes;
  ReadWholeFile(errPath, &errBytes, &ignored);
  run.err.assign(errBytes.begin(), errBytes.end());
  DeleteFileW(outPath.c_str());
  DeleteFileW(errPath.c_str());
  return run;
}

}  // namespace corvantis::host::testing
