// The cost of the graph: the Corvantis DLL in the platform's Filter Graph
// Manager (bench source -> Corvantis -> bench sink, the source's buffers
// filled once) against the core's Transform called directly on the same
// buffers with the same settings, bilinear (method 11), stretch, both on one
// thread (CORVANTIS_THREADS=1 for the DLL). Prints a table of the time per
// frame at W1 and W3 in both pixel sizes, then
//   ratio graph-rgb24 R1 R3        (graph over Transform, W1 W3)
//   ratio graph-rgb32 R1 R3
// the same again with a source that puts its type on every sample
// (graph-typed-rgb24, graph-typed-rgb32), then both on T threads, T =
// min(8, the processors the process may use): the DLL's pool with
// CORVANTIS_THREADS=T against Transform with T bands on a pool of the
// filter's kind
//   ratio graph-threads-rgb32 R1 R4  (graph over Transform, W1 W4)
// and a table of the fixed cost per frame, step by step, on a tiny frame.
//
// usage: graph_timing DLL
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <corvantis/corvantis.h>

#include "bench/bench_workloads.h"
#include "bench/graph/bench_graph.h"
#include "bench/graph/plain_frame.h"
#include "core/frame_transform.h"
#include "core/scale_method.h"
#include "filter/band_pool.h"
#include "filter/media_sample_frame.h"
#include "filter/simd_environment.h"
#include "framework/critical_section.h"

namespace corvantis::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds of the step timing, and of the frame timing with its length.
constexpr int kRounds = 8;
constexpr double kRoundMicroseconds = 100;     // at least one frame each
constexpr double kShapeMicroseconds = 1.2e6;   // all rounds of one shape
constexpr long kFewestFrameRounds = 60;

// Microseconds per call of `step`, run `count` times.
template <typename Step>
double MicrosecondsPer(long count, Step&& step) {
  const Clock::time_point start = Clock::now();
  for (long i = 0; i < count; ++i) step();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

std::vector<uint8_t> PseudoRandomFrame(size_t bytes) {
  std::vector<uint8_t> frame(bytes);
  uint32_t seed = 12345u;
  for (uint8_t& b : frame) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return frame;
}

// The band count the DLL's filter is told to use (CORVANTIS_THREADS, read
// at each preparation, so set before the graph's first frame).
void ForceDllBands(int32_t bands) {
  SetEnvironmentVariableA("CORVANTIS_THREADS", std::to_string(bands).c_str());
}

// The settings and stream values the filter derives for `shape`; `bands`
// bands on `pool`, or the calling thread alone without a pool.
void SetUpState(const GraphShape& shape, BandPool* pool, int32_t bands, TransformState* state) {
  state->settings.outWidth = shape.outWidth;
  state->settings.outHeight = shape.outHeight;
  state->settings.resizeFlag = kResizeStretch;
  state->settings.method = shape.method;
  state->stream.inWidth = shape.inWidth;
  state->stream.inHeight = shape.inHeight;
  state->stream.inBitCount = static_cast<uint16_t>(8 * shape.bytesPerPixel);
  state->stream.inBiWidth = shape.inWidth;
  state->stream.bytesPerPixel = shape.bytesPerPixel;
  state->stream.outStride = shape.bytesPerPixel * shape.outWidth;
  state->stream.flip = false;
  state->prepareNeeded = true;
  state->pool = pool;
  state->processors = UsableProcessors();
  state->forcedBands = pool ? bands : 1;
  state->simdLevel = SimdLevelFromEnvironment();  // the level the DLL's filter runs
}

int32_t InBytes(const GraphShape& s) { return s.inWidth * s.inHeight * s.bytesPerPixel; }
int32_t OutBytes(const GraphShape& s) { return s.outWidth * s.outHeight * s.bytesPerPixel; }

// One frame through the graph; false (with a message) if it did not arrive.
bool PushOne(BenchGraph& graph, REFERENCE_TIME* clock) {
  const long before = graph.SinkPin()->Received();
  const HRESULT hr = graph.Source()->Push(*clock, *clock + 1);
  *clock += 1;
  if (hr != S_OK || graph.SinkPin()->Received() != before + 1) {
    std::fprintf(stderr, "graph_timing: a frame did not reach the sink (0x%08lX)\n",
                 static_cast<unsigned long>(hr));
    return false;
  }
  return true;
}

// Medians over the rounds: of each time, of each round's difference and
// of each round's quotient.
struct FrameTimes {
  double graph = 0, receive = 0, transform = 0, fixed = 0, ratio = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Both times for one shape on `bands` bands, the rounds taken in turn. The
// direct Transform runs on the graph's own buffers: the source's filled
// input and the filter's output buffer, with the graph idle in between.
bool TimeShape(IClassFactory* factory, const GraphShape& shape, int32_t bands, FrameTimes* times) {
  ForceDllBands(bands);
  BenchGraph graph;
  std::string error;
  if (!graph.Start(factory, shape, PseudoRandomFrame(static_cast<size_t>(InBytes(shape))), &error)) {
    std::fprintf(stderr, "graph_timing: %s\n", error.c_str());
    return false;
  }
  REFERENCE_TIME clock = 0;
  for (int i = 0; i < 3; ++i) {
    if (!PushOne(graph, &clock)) return false;
  }
  uint8_t* out = graph.SinkPin()->LastBuffer();
  const uint8_t* in = graph.Source()->InputBuffer();
  if (!out || !in || graph.SinkPin()->LastSize() < OutBytes(shape)) {
    std::fprintf(stderr, "graph_timing: the graph's buffers are not as set\n");
    return false;
  }
  const std::vector<uint8_t> fromGraph(out, out + OutBytes(shape));

  // On the heap, as the filter's own state is.
  const std::unique_ptr<TransformState> held(new TransformState);
  TransformState& state = *held;
  Win32BandPool pool;
  SetUpState(shape, bands > 1 ? &pool : nullptr, bands, &state);
  NoBackend backend;
  PlainFrame inFrame(const_cast<uint8_t*>(in), InBytes(shape));
  PlainFrame outFrame(out, OutBytes(shape));
  corvantis::Transform(state, backend, inFrame, outFrame);
  if (std::memcmp(fromGraph.data(), out, fromGraph.size()) != 0) {
    std::fprintf(stderr, "graph_timing: the graph's frame differs from Transform's\n");
    return false;
  }
  if (state.bands != std::min(bands, shape.outHeight)) {
    std::fprintf(stderr, "graph_timing: Transform ran %d bands, not %d\n",
                 static_cast<int>(state.bands), static_cast<int>(bands));
    return false;
  }

  // Rounds of a frame or a few, many of them, the three timings taken in
  // turn: on a shared machine the load changes from one millisecond to the
  // next, and only times taken close together meet the same load.
  const double once = std::max(0.01, MicrosecondsPer(3, [&] {
    corvantis::Transform(state, backend, inFrame, outFrame);
  }));
  const long count = std::clamp(static_cast<long>(kRoundMicroseconds / once), 1L, 1000L);
  const long rounds = std::clamp(static_cast<long>(kShapeMicroseconds / (3 * once * count)),
                                 kFewestFrameRounds, 20000L);
  bool delivered = true;
  double inGraph = 0, received = 0, alone = 0;
  // A pool's threads sleep once they have waited a moment for a frame, and
  // each pool idles while the other is timed: on bands, each timing starts
  // with one frame untimed, so both are timed streaming, threads awake.
  const bool banded = bands > 1;
  const auto timeGraph = [&] {
    if (banded) delivered = PushOne(graph, &clock) && delivered;
    inGraph = MicrosecondsPer(count, [&] { delivered = PushOne(graph, &clock) && delivered; });
    // The filter's own path without the source's pin: the sample handed
    // to the input pin's Receive directly.
    received = MicrosecondsPer(count, [&] {
      IMediaSample* sample = nullptr;
      delivered = SUCCEEDED(graph.Source()->NextSample(clock, clock + 1, &sample)) && delivered;
      if (!sample) return;
      delivered = graph.FilterInput()->Receive(sample) == S_OK && delivered;
      sample->Release();
    });
  };
  const auto timeTransform = [&] {
    if (banded) corvantis::Transform(state, backend, inFrame, outFrame);
    alone = MicrosecondsPer(count, [&] { corvantis::Transform(state, backend, inFrame, outFrame); });
  };
  // Each goes first in every other round, so neither always finds the
  // caches as the other left them. A round's times are taken within a few
  // frames, under the same load: their quotient is steadier than either.
  std::vector<double> graphs, receives, transforms, differences, ratios;
  for (long round = 0; round < rounds && delivered; ++round) {
    if (round % 2 == 0) {
      timeGraph();
      timeTransform();
    } else {
      timeTransform();
      timeGraph();
    }
    graphs.push_back(inGraph);
    receives.push_back(received);
    transforms.push_back(alone);
    differences.push_back(inGraph - alone);
    ratios.push_back(inGraph / alone);
  }
  times->graph = Median(graphs);
  times->receive = Median(receives);
  times->transform = Median(transforms);
  times->fixed = Median(differences);
  times->ratio = Median(ratios);
  return delivered;
}

struct Steps {
  double frame = 1e300, source = 1e300, receive = 1e300, transform = 1e300, buffer = 1e300,
         properties = 1e300, deliver = 1e300, readProperties = 1e300, lock = 1e300,
         plainTransform = 1e300;
};

// The fixed cost per frame on a tiny frame, each step called directly on
// the graph's pins and allocators while the graph is idle.
bool TimeSteps(IClassFactory* factory, const GraphShape& shape, Steps* steps) {
  ForceDllBands(1);
  BenchGraph graph;
  std::string error;
  if (!graph.Start(factory, shape, PseudoRandomFrame(static_cast<size_t>(InBytes(shape))), &error)) {
    std::fprintf(stderr, "graph_timing: %s\n", error.c_str());
    return false;
  }
  REFERENCE_TIME clock = 0;
  if (!PushOne(graph, &clock)) return false;
  CBenchSource* source = graph.Source();
  IMemInputPin* filterInput = graph.FilterInput();
  IMemAllocator* outAllocator = graph.OutputAllocator();
  IMemInputPin* sink = graph.SinkPin();
  if (!filterInput || !outAllocator) {
    std::fprintf(stderr, "graph_timing: the graph's pins are not connected\n");
    return false;
  }
  const std::unique_ptr<TransformState> held(new TransformState);
  TransformState& state = *held;
  SetUpState(shape, nullptr, 1, &state);
  NoBackend backend;

  const long count = 20000;
  CCritSec lock;
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round) {
    steps->frame = std::min(steps->frame, MicrosecondsPer(count, [&] { ok = PushOne(graph, &clock) && ok; }));
    steps->source = std::min(steps->source, MicrosecondsPer(count, [&] {
      IMediaSample* sample = nullptr;
      ok = SUCCEEDED(source->NextSample(clock, clock + 1, &sample)) && ok;
      if (sample) sample->Release();
    }));
    steps->receive = std::min(steps->receive, MicrosecondsPer(count, [&] {
      IMediaSample* sample = nullptr;
      ok = SUCCEEDED(source->NextSample(clock, clock + 1, &sample)) && ok;
      if (!sample) return;
      ok = filterInput->Receive(sample) == S_OK && ok;
      sample->Release();
    }));
    steps->buffer = std::min(steps->buffer, MicrosecondsPer(count, [&] {
      IMediaSample* sample = nullptr;
      ok = SUCCEEDED(outAllocator->GetBuffer(&sample, nullptr, nullptr, 0)) && ok;
      if (sample) sample->Release();
    }));

    // The steps below work on one input and one output sample held for the
    // whole round.
    IMediaSample* in = nullptr;
    IMediaSample* out = nullptr;
    ok = SUCCEEDED(source->NextSample(clock, clock + 1, &in)) && ok;
    ok = SUCCEEDED(outAllocator->GetBuffer(&out, nullptr, nullptr, 0)) && ok;
    if (!in || !out) {
      if (in) in->Release();
      if (out) out->Release();
      break;
    }
    MediaSampleFrame inFrame(in);
    MediaSampleFrame outFrame(out);
    corvantis::Transform(state, backend, inFrame, outFrame);
    steps->transform = std::min(steps->transform, MicrosecondsPer(count, [&] {
      corvantis::Transform(state, backend, inFrame, outFrame);
    }));
    // The same pass on plain memory: what the core costs without the
    // samples' COM calls.
    BYTE* inBytes = nullptr;
    BYTE* outBytes = nullptr;
    in->GetPointer(&inBytes);
    out->GetPointer(&outBytes);
    PlainFrame inPlain(inBytes, in->GetSize());
    PlainFrame outPlain(outBytes, out->GetSize());
    steps->plainTransform = std::min(steps->plainTransform, MicrosecondsPer(count, [&] {
      corvantis::Transform(state, backend, inPlain, outPlain);
    }));
    // What the framework sets on an output sample before Transform: the
    // input's times and marks (read once by the input pin), media times.
    steps->properties = std::min(steps->properties, MicrosecondsPer(count, [&] {
      REFERENCE_TIME start = clock, stop = clock + 1;
      out->SetTime(&start, &stop);
      out->SetSyncPoint(TRUE);
      out->SetPreroll(FALSE);
      out->SetDiscontinuity(FALSE);
      LONGLONG mediaStart = 0, mediaStop = 0;
      if (in->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
        out->SetMediaTime(&mediaStart, &mediaStop);
      } else {
        out->SetMediaTime(nullptr, nullptr);
      }
    }));
    steps->deliver = std::min(steps->deliver, MicrosecondsPer(count, [&] {
      ok = sink->Receive(out) == S_OK && ok;
    }));
    // Two parts of the rest, for scale: what the input pin does to read a
    // sample's properties, and one uncontended lock.
    steps->readProperties = std::min(steps->readProperties, MicrosecondsPer(count, [&] {
      IMediaSample2* in2 = nullptr;
      AM_SAMPLE2_PROPERTIES props = {};
      if (SUCCEEDED(in->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&in2)))) {
        in2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
        in2->Release();
      }
    }));
    steps->lock = std::min(steps->lock, MicrosecondsPer(count, [&] {
      CAutoLock hold(&lock);
    }));
    in->Release();
    out->Release();
  }
  if (!ok) std::fprintf(stderr, "graph_timing: a step failed on the idle graph\n");
  return ok;
}

// The jobs of the table: the graph and Transform on one thread at W1 and
// W3, then on T threads at W1 and W4.
struct GraphJob {
  const char* name;
  int32_t bytesPerPixel;
  bool typed;     // a source that puts its (unchanged) type on every sample
  bool threaded;  // T bands, else one
};

constexpr GraphJob kGraphJobs[] = {
    {"graph-rgb24", 3, false, false},       {"graph-rgb32", 4, false, false},
    {"graph-typed-rgb24", 3, true, false},  {"graph-typed-rgb32", 4, true, false},
    {"graph-threads-rgb32", 4, false, true},
};

// The time per frame of each job and its ratio lines.
bool RunJobs(IClassFactory* factory) {
  const Workload* oneThread[] = {&kWorkloads[0], &kWorkloads[2]};  // W1, W3
  const Workload* threaded[] = {&kWorkloads[0], &kWorkloads[3]};   // W1, W4
  const int32_t threads = std::min(kMaxAutoBands, UsableProcessors());
  std::printf("Time per frame in microseconds, %d-bit build, bilinear (method %d), stretch; medians of\n"
              "rounds of a few frames, the three timed in turn. graph: source to sink; Receive: the same\n"
              "sample handed to the filter's input pin directly; Transform: the core's alone on the same\n"
              "buffers; fixed: graph less Transform; ratio: graph over Transform. One thread, but\n"
              "graph-threads-: both on T = %d threads (the DLL with CORVANTIS_THREADS=%d)\n",
              static_cast<int>(8 * sizeof(void*)), static_cast<int>(kMethodBilinear),
              static_cast<int>(threads), static_cast<int>(threads));
  std::printf("%-19s %-3s %10s %10s %10s %8s %6s\n", "job", "W", "graph", "Receive", "Transform",
              "fixed", "ratio");
  std::string ratios;
  for (const GraphJob& job : kGraphJobs) {
    std::string line = std::string("ratio ") + job.name;
    for (const Workload* w : job.threaded ? threaded : oneThread) {
      const GraphShape shape{w->inWidth,  w->inHeight,       w->outWidth, w->outHeight,
                             job.bytesPerPixel, kMethodBilinear, job.typed};
      FrameTimes times;
      if (!TimeShape(factory, shape, job.threaded ? threads : 1, &times)) return false;
      std::printf("%-19s %-3s %10.2f %10.2f %10.2f %8.2f %6.3f\n", job.name, w->name, times.graph,
                  times.receive, times.transform, times.fixed, times.ratio);
      char ratio[16];
      std::snprintf(ratio, sizeof ratio, " %.2f", times.ratio);
      line += ratio;
    }
    ratios += line + "\n";
  }
  std::printf("%s", ratios.c_str());
  return true;
}

bool RunSteps(IClassFactory* factory) {
  const GraphShape tiny{8, 8, 4, 4, 4, kMethodBilinear};
  Steps s;
  if (!TimeSteps(factory, tiny, &s)) return false;
  const double receive = s.receive - s.source;
  const double rest = receive - s.transform - s.buffer - s.properties - s.deliver;
  std::printf("\nFixed cost per frame in the graph, microseconds (rgb32 8x8 -> 4x4, best of %d rounds)\n",
              kRounds);
  std::printf("  %-58s %7.3f\n", "a frame from the source to the sink", s.frame);
  std::printf("  %-58s %7.3f\n", "  the source's own: GetDeliveryBuffer, times, Release", s.source);
  std::printf("  %-58s %7.3f\n", "  Receive on the filter's input pin, of which:", receive);
  std::printf("  %-58s %7.3f\n", "    Transform (tiny pass, the sample property copy)", s.transform);
  std::printf("  %-58s %7.3f\n", "      (the same pass on plain memory, the core alone)", s.plainTransform);
  std::printf("  %-58s %7.3f\n", "    GetDeliveryBuffer (and the output sample's Release)", s.buffer);
  std::printf("  %-58s %7.3f\n", "    the property copy onto the output sample", s.properties);
  std::printf("  %-58s %7.3f\n", "    Deliver (the sink's Receive)", s.deliver);
  std::printf("  %-58s %7.3f\n", "    the rest: locks, checks, reading the sample properties", rest);
  std::printf("  %-58s %7.3f\n", "      (for scale: reading a sample's properties", s.readProperties);
  std::printf("  %-58s %7.3f\n", "       and one lock taken and left)", s.lock);
  return true;
}

int Run(const char* dllPath) {
  HMODULE module = LoadLibraryA(dllPath);
  if (!module) {
    std::fprintf(stderr, "graph_timing: cannot load '%s'\n", dllPath);
    return 1;
  }
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto entry = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  IClassFactory* factory = nullptr;
  if (!entry || FAILED(entry(CLSID_Corvantis, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory))) || !factory) {
    std::fprintf(stderr, "graph_timing: '%s' has no Corvantis class factory\n", dllPath);
    return 1;
  }
  const bool ok = RunJobs(factory) && RunSteps(factory);
  factory->Release();
  // The DLL stays loaded: the platform's graph objects may still hold pins
  // of ours until the process ends.
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace corvantis::bench

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: graph_timing DLL\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "graph_timing: COM did not start\n");
    return 1;
  }
  const int status = corvantis::bench::Run(argv[1]);
  CoUninitialize();
  return status;
}
