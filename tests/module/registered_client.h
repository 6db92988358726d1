// What a client of the registered filter sees in its own bitness: the
// filter made through CoCreateInstance, the module it came from, what the
// filter mapper finds, and one frame through the platform's graph. A
// program of the other bitness prints the same report for the tests here.
#pragma once

#include <windows.h>

#include <string>

namespace corvantis::testing {

struct ClientReport {
  HRESULT created = E_FAIL;  // CoCreateInstance's result
  std::string module;        // the full path of the DLL the filter lives in
  int mapped = -1;           // filters of our class the mapper finds
  std::string stream;        // "same" when the frame is the core's, else why not
};

// Run with COM initialised on the calling thread.
ClientReport RunRegisteredClient();

// One "key value" line per field, and back (false when a line is missing).
std::string FormatReport(const ClientReport& report);
bool ParseReport(const std::string& text, ClientReport* report);

}  // namespace corvantis::testing
