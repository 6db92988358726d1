/*
 * Creates the filter through COM, counts its filter mapper entries, streams one frame through a
 * graph and turns the outcome into four lines of text that can be read back. The report is filled
 * in that order and left early when creation fails, so its module and stream texts then stay
 * empty. Writing and parsing share the same four keys and must change together, because the text
 * carries a report between processes.
 */
#include "tests/module/registered_client.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "framework/platform.h"
#include "tests/filter/core_reference.h"
#include "tests/module/corvantis_dll.h"
#include "tests/module/corvantis_graph.h"
#include "tests/module/registry_probe.h"

namespace corvantis::testing {
namespace {

std::string ModuleOf(const void* code) {
  HMODULE module = nullptr;
  // The first flag makes the call take the pointer as an address inside a module instead of a
  // name, and the second adds no reference, so there is nothing to free.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<const char*>(code), &module)) {
    return "";
  }
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, length);
}

// 8 x 6 RGB24 stretched into 10 x 4 with the bilinear scaler.
std::string StreamOneFrame(ComPtr<IBaseFilter> filter) {
  const FrameSetup setup = {3, 8, 6, 10, 4, 10, false, RESIZEF_STRETCH, 11};
  CorvantisGraph graph(std::move(filter));
  const ::testing::AssertionResult started = graph.Start(setup);
  if (!started) return std::string("no graph: ") + started.message();
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 7);
  if (graph.Push(input) != S_OK) return "the frame was not delivered";
  const std::vector<GrabbedSample> grabbed = graph.Grabbed();
  if (grabbed.size() != 1) return std::to_string(grabbed.size()) + " frames grabbed";
  return grabbed[0].bytes == CoreFrame(setup, input, true, 0) ? "same" : "different bytes";
}

}  // namespace

ClientReport RunRegisteredClient() {
  ClientReport report;
  ComPtr<IBaseFilter> filter;
  report.created = CoCreateInstance(kCorvantisClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    filter.put_void());
  // Counted before the creation check, so an unregistered class reports 0 and not the initial -1.
  report.mapped = static_cast<int>(
      MatchingFilters(kCorvantisClsid, MERIT_DO_NOT_USE, MEDIATYPE_Video, MEDIATYPE_Video).size());
  if (report.created != S_OK || !filter) return report;
  // The object's first member is its interface table, which lives in the DLL.
  report.module = ModuleOf(*reinterpret_cast<void* const*>(filter.get()));
  // The move gives the filter away, so its module has to be looked up first.
  report.stream = StreamOneFrame(std::move(filter));
  return report;
}

std::string FormatReport(const ClientReport& report) {
  char created[16];
  std::snprintf(created, sizeof created, "0x%08lX", static_cast<unsigned long>(report.created));
  return std::string("created ") + created + "\nmodule " + report.module + "\nmapped " +
         std::to_string(report.mapped) + "\nstream " + report.stream + "\n";
}

bool ParseReport(const std::string& text, ClientReport* report) {
  std::istringstream lines(text);
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first space splits the line: "module C:\a b\x.dll" keeps "C:\a b\x.dll" whole as
    // its value.
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "created") {
      // Parsed as unsigned because failure codes such as 0x80040154 have the top bit set; base 16
      // accepts the "0x" prefix.
      report->created = static_cast<HRESULT>(std::strtoul(value.c_str(), nullptr, 16));
    } else if (key == "module") {
      report->module = value;
    } else if (key == "mapped") {
      report->mapped = std::atoi(value.c_str());
    } else if (key == "stream") {
      report->stream = value;
    } else {
      continue;
    }
    ++seen;
  }
  return seen == 4;
}

}  // namespace corvantis::testing
