/*
 * Finds the programs of both builds from the place of the running one, and runs a program with its
 * output caught in a temporary file. Binary paths start from the folder of the running program,
 * not the current directory, and pass through FullPath, so it does not matter where the tests are
 * started.
 */
#include "tests/module/peer_build.h"

#include <vector>

namespace corvantis::testing {
namespace {

std::string ProgramFolder() {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, length);
  const size_t slash = path.find_last_of("\\/");
  // The trailing slash stays, so that callers can append a name directly: in C:\b\t.exe the last
  // slash is at 4 and the first 5 characters, C:\b\, are kept.
  return path.substr(0, slash == std::string::npos ? 0 : slash + 1);
}

// ".." and "/" resolved: the form Windows itself reports a module path in.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  // On success the length leaves out the terminator; a buffer too small gives the size needed, and
  // failure gives 0. In both of those cases the path comes back as it was.
  return length == 0 || length >= MAX_PATH ? path : std::string(full, length);
}

}  // namespace

#if defined(_WIN64)
const char* OwnBitness() { return "64-bit"; }
const char* PeerBitness() { return "32-bit"; }
#else
const char* OwnBitness() { return "32-bit"; }
const char* PeerBitness() { return "64-bit"; }
#endif

std::string OwnBinary(const char* name) { return FullPath(ProgramFolder() + name); }

// CORVANTIS_PEER_BIN: the other build's program folder relative to this
// one's, set by the build.
std::string PeerBinary(const char* name) {
  return FullPath(ProgramFolder() + CORVANTIS_PEER_BIN + "/" + name);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string OwnRegsvr32() {
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  return std::string(folder, length) + "\\regsvr32.exe";
}

std::string PeerRegsvr32() {
  char folder[MAX_PATH];
#if defined(_WIN64)
  const UINT length = GetSystemWow64DirectoryA(folder, MAX_PATH);
  return std::string(folder, length) + "\\regsvr32.exe";
#else
  const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder, length) + "\\Sysnative\\regsvr32.exe";
#endif
}

ProgramRun RunProgram(const std::string& commandLine, DWORD timeoutMs) {
  ProgramRun run;
  // Standard output goes to a temporary file that goes when it is closed.
  char folder[MAX_PATH];
  char path[MAX_PATH];
  if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "cvo", 0, path) == 0) return run;
  // The child can write to the file only through an inheritable handle, which needs TRUE here and
  // in CreateProcessA.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
  if (out == INVALID_HANDLE_VALUE) return run;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  std::vector<char> command(commandLine.begin(), commandLine.end());
  command.push_back('\0');
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &run.exitCode);
    } else {
      // exitCode keeps its -1 here. The second wait makes sure the process has ended before its
      // output is read.
      TerminateProcess(process.hProcess, static_cast<UINT>(-1));
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hProcess);
    // The inherited handle shares its file position with this one, so after the child has written
    // it stands at the end; reading from there would give nothing.
    SetFilePointer(out, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(out, buffer, sizeof buffer, &got, nullptr) && got > 0) run.out.append(buffer, got);
  }
  CloseHandle(out);
  return run;
}

}  // namespace corvantis::testing
