// The module tests' program for the other bitness: the module test of one
// bitness runs this program of the other, so that one prefix sees both.
//   peer_probe client        the registered filter as a client meets it
//   peer_probe frames FILE   the frame table through the DLL beside it
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/module/frame_table.h"
#include "tests/module/registered_client.h"

namespace {

int Client() {
  const std::string report = corvantis::testing::FormatReport(corvantis::testing::RunRegisteredClient());
  std::fwrite(report.data(), 1, report.size(), stdout);
  return 0;
}

int Frames(const char* path) {
  std::vector<corvantis::testing::TableFrame> frames;
  std::string error;
  if (!corvantis::testing::RunFrameTable(&frames, &error)) {
    std::printf("frame table: %s\n", error.c_str());
    return 1;
  }
  const std::string bytes = corvantis::testing::SerialiseOutputs(frames);
  FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::printf("cannot write %s\n", path);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 3;
  int rc = 2;
  if (argc == 2 && std::strcmp(argv[1], "client") == 0) {
    rc = Client();
  } else if (argc == 3 && std::strcmp(argv[1], "frames") == 0) {
    rc = Frames(argv[2]);
  } else {
    std::printf("usage: peer_probe client | frames FILE\n");
  }
  CoUninitialize();
  return rc;
}
