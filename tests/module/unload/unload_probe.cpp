// A process of its own for the unload test: it never loads the DLL itself,
// so COM's load of the registered server is the only one, and
// CoFreeUnusedLibrariesEx can take it away again.
//   unload_probe mta|sta      (the apartment COM starts in)
// Two rounds, each: the filter made by CoCreateInstance, frames streamed
// through the platform's graph with lanczos 3, the graph stopped and
// released, then CoFreeUnusedLibrariesEx until the DLL is gone. The first
// round runs one band (CORVANTIS_THREADS=1) and leaves the platform's own
// threads started; the second runs four. Prints one "key value" line per
// fact, ending with
//   band-workers N   threads while four bands streamed beyond one band's
//   threads-left N   threads after the second round beyond the first's
// (unload_test.cpp reads them); exits 0 when every step ran, whatever it
// found.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/filter/core_reference.h"
#include "tests/module/corvantis_dll.h"
#include "tests/module/corvantis_graph.h"
#include "tests/support/process_threads.h"

namespace corvantis::testing {
namespace {

// Enough rows for four bands, small enough to stream fast.
constexpr FrameSetup kSetup = {4, 64, 48, 40, 36, 40, false, RESIZEF_STRETCH, 14};
constexpr int kFrames = 8;

bool Loaded() { return GetModuleHandleA(CORVANTIS_DLL_NAME) != nullptr; }

// The DLL's own answer after the release, asked through the module COM
// loaded; E_FAIL when it is not loaded.
HRESULT CanUnloadNow() {
  const HMODULE module = GetModuleHandleA(CORVANTIS_DLL_NAME);
  using Fn = HRESULT(STDAPICALLTYPE*)();
  const Fn entry = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")))
                          : nullptr;
  return entry ? entry() : E_FAIL;
}

// Streams the frames; "same" when each is the core's, else what went wrong.
std::string Stream(ComPtr<IBaseFilter> filter, int* threadsWhileStreaming) {
  CorvantisGraph graph(std::move(filter));
  const ::testing::AssertionResult started = graph.Start(kSetup);
  if (!started) return std::string("no-graph ") + started.message();
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(kSetup), 5);
  for (int i = 0; i < kFrames; ++i) {
    if (graph.Push(input) != S_OK) return "not-delivered";
  }
  *threadsWhileStreaming = CountProcessThreads();
  const std::vector<GrabbedSample> grabbed = graph.Grabbed();
  if (grabbed.size() != kFrames) return std::to_string(grabbed.size()) + "-frames";
  const std::vector<BYTE> expected = CoreFrame(kSetup, input, true, 0);
  for (const GrabbedSample& sample : grabbed) {
    if (sample.bytes != expected) return "different-bytes";
  }
  return "same";
}

// The calls to CoFreeUnusedLibrariesEx with no delay it took to unload the
// DLL, 0 when it stayed. The plain CoFreeUnusedLibraries waits ten minutes
// for a server that may run on any thread (ThreadingModel Both, as ours),
// in Wine as in Windows; and Windows may mark the DLL idle on one call and
// unload it on a later one, so a few calls.
int FreeLibraries() {
  for (int call = 1; call <= 4; ++call) {
    CoFreeUnusedLibrariesEx(0, 0);
    if (!Loaded()) return call;
    Sleep(20);
  }
  return 0;
}

// The thread count once it has settled at `target` (threads the platform
// ends on their own take a moment); what it is after a second otherwise.
int SettledThreads(int target) {
  int count = CountProcessThreads();
  for (int i = 0; i < 50 && count != target; ++i) {
    Sleep(20);
    count = CountProcessThreads();
  }
  return count;
}

// One round with `bands` bands; its facts printed with `prefix`. The
// threads while the frames stream and at the end, once they have settled at
// `settleAt` (-1: as they are).
bool Round(const char* prefix, const char* bands, int settleAt, int* streaming, int* after) {
  SetEnvironmentVariableA("CORVANTIS_THREADS", bands);
  std::printf("%s-loaded-before %d\n", prefix, Loaded() ? 1 : 0);
  ComPtr<IBaseFilter> filter;
  const HRESULT created = CoCreateInstance(kCorvantisClsid, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IBaseFilter, filter.put_void());
  std::printf("%s-created 0x%08lX\n", prefix, static_cast<unsigned long>(created));
  if (created != S_OK || !filter) return false;
  std::printf("%s-stream %s\n", prefix, Stream(std::move(filter), streaming).c_str());
  std::printf("%s-can-unload 0x%08lX\n", prefix, static_cast<unsigned long>(CanUnloadNow()));
  std::printf("%s-unload-calls %d\n", prefix, FreeLibraries());
  *after = SettledThreads(settleAt < 0 ? CountProcessThreads() : settleAt);
  return true;
}

int Run() {
  int oneStreaming = 0, one = 0, fourStreaming = 0, four = 0;
  if (!Round("one", "1", -1, &oneStreaming, &one)) return 1;
  if (!Round("four", "4", one, &fourStreaming, &four)) return 1;
  std::printf("band-workers %d\n", fourStreaming - oneStreaming);
  std::printf("threads-left %d\n", four - one);
  return 0;
}

}  // namespace
}  // namespace corvantis::testing

int main(int argc, char** argv) {
  const bool mta = argc == 2 && std::strcmp(argv[1], "mta") == 0;
  const bool sta = argc == 2 && std::strcmp(argv[1], "sta") == 0;
  if (!mta && !sta) {
    std::printf("usage: unload_probe mta|sta\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, mta ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED))) return 3;
  const int rc = corvantis::testing::Run();
  std::fflush(stdout);
  CoUninitialize();
  return rc;
}
