// The graph thread: runs, pauses and stops the graph and reconnects it, as
// a host that changes its output type would, between short stretches of
// streaming.
#include <new>
#include <sstream>

#include "framework/com_ptr.h"
#include "framework/mem_allocator.h"
#include "tests/filter/test_media_types.h"
#include "tests/hardening/guarded/guarded_allocator.h"
#include "tests/hardening/soak/soak_run.h"

namespace corvantis::testing {
namespace {

constexpr uint64_t kGraphStream = 5;

// Extra pixels of pitch a downstream may ask for.
const int32_t kExtraWidth[] = {0, 0, 1, 3};

// Mostly the grabber's input offers buffers that end at a no-access page,
// so a write past a frame faults; otherwise it offers the framework's own
// allocator, whose buffers are what Corvantis makes when the downstream
// has none (the grabber keeps offering the one it was last told of).
HRESULT ConnectWithSomeAllocator(SoakGraph& graph, SoakRandom& random,
                                 const AM_MEDIA_TYPE* type) {
  ComPtr<IMemAllocator> allocator;
  if (random.Percent(70)) {
    allocator = ComPtr<IMemAllocator>::Attach(GuardedAllocator::Create(GuardMode::kAfter));
  } else {
    allocator = ComPtr<IMemAllocator>(new (std::nothrow) CMemAllocator());
  }
  return graph.ConnectOutput(type, allocator.get());
}

std::string Hex(HRESULT hr) {
  std::ostringstream text;
  text << "0x" << std::hex << hr;
  return text.str();
}

}  // namespace

HRESULT SoakRun::GraphCall(int row, const char* what, HRESULT (SoakGraph::*call)()) {
  board_.Begin(row, what);
  const HRESULT hr = (graph_.*call)();
  board_.End(row);
  ++figures_.graphChanges;
  if (FAILED(hr)) {
    ++figures_.graphRefused;
    CountResult(graphResults_, hr);
  }
  board_.Progress();
  return hr;
}

void SoakRun::GraphThread() {
  SoakRandom random(options_.seed, kGraphStream);
  bool running = true;
  while (!Stopping()) {
    const uint32_t pick = random.Below(100);
    if (pick < 30) {
      running = SUCCEEDED(GraphCall(kGraphRow, "Run", &SoakGraph::Run));
    } else if (pick < 40) {
      GraphCall(kGraphRow, "Pause", &SoakGraph::Pause);
      running = false;
    } else if (pick < 50) {
      GraphCall(kGraphRow, "Stop", &SoakGraph::Stop);
      running = false;
    } else if (pick < 92) {
      ReconnectOutput(random, kGraphRow);
      Resume(random, kGraphRow);
      running = true;
    } else {
      ReconnectInput(random, kGraphRow);
      Resume(random, kGraphRow);
      running = true;
    }
    // Frames flow for a while before the next change of the graph, now and
    // then with no host change among them.
    if (random.Percent(40)) CalmFor(static_cast<DWORD>(random.Between(5, 20)));
    Sleep(static_cast<DWORD>(running ? random.Between(5, 40) : random.Between(1, 8)));
  }
  // A streaming thread held by a paused renderer is let go.
  GraphCall(kGraphRow, "Stop at the end", &SoakGraph::Stop);
}

void SoakRun::Resume(SoakRandom& random, int row) {
  const uint32_t pick = random.Below(100);
  if (pick < 80) {
    GraphCall(row, "Run after a reconnection", &SoakGraph::Run);
  } else if (pick < 90) {
    GraphCall(row, "Pause after a reconnection", &SoakGraph::Pause);
  }
}

void SoakRun::ReconnectOutput(SoakRandom& random, int row) {
  GraphCall(row, "Stop to reconnect the output", &SoakGraph::Stop);
  board_.Begin(row, "disconnect the output");
  graph_.DisconnectOutput();
  board_.End(row);

  // The output type a host asks for is made from the size it reads now; a
  // size change racing it makes the filter refuse the type.
  int height = 0, width = 0;
  long flag = 0;
  graph_.Resize()->get_Size(&height, &width, &flag);
  const bool own = random.Percent(40);
  const int32_t extra = random.Pick(kExtraWidth);
  const bool topDown = random.Percent(50);
  const InputFormat input = log_->Latest().input;
  const CMediaType asked =
      VideoInfoType(SubtypeOf(input), width + extra, topDown ? -height : height);
  std::ostringstream what;
  what << "connect the output with ";
  if (own) {
    what << "the filter's own type";
  } else {
    what << "biWidth " << width + extra << " biHeight " << (topDown ? -height : height);
  }

  const int64_t negotiationBegan = log_->Ended();
  board_.Begin(row, what.str());
  const HRESULT hr = ConnectWithSomeAllocator(graph_, random, own ? nullptr : &asked);
  board_.End(row);
  log_->Apply([&](const FilterModel& before, int64_t) {
    board_.Begin(row, "read the output connection back");
    const OutputConnection output = graph_.ReadOutput();
    board_.End(row);
    return AfterOutputConnection(before, output, negotiationBegan);
  });
  ++figures_.graphChanges;
  if (FAILED(hr)) {
    ++figures_.graphRefused;
    CountResult(graphResults_, hr);
  }
  board_.Progress();
}

void SoakRun::ReconnectInput(SoakRandom& random, int row) {
  GraphCall(row, "Stop to reconnect the input", &SoakGraph::Stop);
  const InputFormat input = random.Pick(kSoakInputs);
  const bool own = random.Percent(70);
  const bool topDown = random.Percent(50);
  CAutoLock source(&sourceLock_);
  // No host change runs meanwhile: the input type and the stored type
  // change together, in one known order.
  log_->Apply([&](const FilterModel& before, int64_t op) {
    std::ostringstream what;
    what << "connect the input with " << input.width << "x" << input.height << "x"
         << input.bytesPerPixel;
    board_.Begin(row, what.str());
    HRESULT hr = graph_.ConnectInput(input);
    board_.End(row);
    input_ = input;
    if (FAILED(hr)) {
      Fail("connecting the input " + what.str() + " failed: " + Hex(hr));
      return before;
    }
    FilterModel after = AfterInputConnection(before, input);
    const CMediaType asked = VideoInfoType(SubtypeOf(input), after.outWidth,
                                           topDown ? -after.outHeight : after.outHeight);
    board_.Begin(row, own ? "connect the output with the filter's own type"
                          : "connect the output with the input's subtype");
    hr = ConnectWithSomeAllocator(graph_, random, own ? nullptr : &asked);
    const OutputConnection output = graph_.ReadOutput();
    board_.End(row);
    if (FAILED(hr)) {
      ++figures_.graphRefused;
      CountResult(graphResults_, hr);
    }
    return AfterOutputConnection(after, output, op);
  });
  ++figures_.graphChanges;
  board_.Progress();
}

}  // namespace corvantis::testing
