// The build of the other bitness beside this one (build/win32 beside
// build/win64): its files, the regsvr32 of each bitness, and running one of
// its programs with its standard output caught.
#pragma once

#include <windows.h>

#include <string>

namespace corvantis::testing {

// This program's bitness, and the other one's, as "32-bit" or "64-bit".
const char* OwnBitness();
const char* PeerBitness();

// The full path of `name` in this program's folder, or in the other
// bitness's build folder.
std::string OwnBinary(const char* name);
std::string PeerBinary(const char* name);
bool FileExists(const std::string& path);

// The regsvr32 of each bitness on a 64-bit Windows: System32's for 64-bit
// DLLs, SysWOW64's for 32-bit ones (a 32-bit program reaches the 64-bit one
// as Sysnative).
std::string OwnRegsvr32();
std::string PeerRegsvr32();

struct ProgramRun {
  DWORD exitCode = static_cast<DWORD>(-1);  // -1: not started, or killed after the timeout
  std::string out;                          // its standard output
};

// Runs `commandLine` (the program quoted as needed) and waits at most
// `timeoutMs` for it.
ProgramRun RunProgram(const std::string& commandLine, DWORD timeoutMs);

}  // namespace corvantis::testing
