// All fifteen methods in the platform's Filter Graph Manager: our source,
// Corvantis, the Sample Grabber and the Null Renderer. Each frame equals
// what the method's back-end or the core's reference scaler makes of the
// same input on its own, between black letterbox bars (the resampling
// methods make no platform resource); a method change
// releases and makes the back-end resources at the next frame, and
// destroying the filter releases what it still holds, each resource once.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "backends/gdi_backend.h"
#include "backends/gdip_backend.h"
#include "core/fast/resample_tables.h"
#include "core/scale_bilinear.h"
#include "core/scale_nearest.h"
#include "filter/scale_filter.h"
#include "tests/backends/platform_calls.h"
#include "tests/backends/test_frames.h"
#include "tests/support/com_test.h"
#include "tests/support/frame_source.h"
#include "tests/support/platform_graph.h"
#include "tests/support/video_types.h"

namespace corvantis::testing {
namespace {

using Calls = std::vector<std::string>;

constexpr int32_t kInWidth = 32, kInHeight = 24;
constexpr REFERENCE_TIME kFrameTime = 1000;  // 0.1 ms: the renderer never waits

// One stream of RGB24 (3 bytes per pixel) or RGB32 (4) frames of 32x24,
// resized to the output size under the flag.
struct Stream {
  int32_t bytesPerPixel;
  int32_t outWidth = 20;
  int32_t outHeight = 14;
  int32_t flag = RESIZEF_PRESERVEASPECTRATIO;  // 20x14: picture (1, 0) 18x14

  const GUID& Subtype() const {
    return bytesPerPixel == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
  }
  uint16_t BitCount() const { return static_cast<uint16_t>(bytesPerPixel * 8); }
  int32_t InStride() const { return AlignedStride(bytesPerPixel, kInWidth); }
  int32_t InBytes() const { return InStride() * kInHeight; }
  int32_t OutStride() const { return PackedStride(bytesPerPixel, outWidth); }
  int32_t OutBytes() const { return OutStride() * outHeight; }
  std::string Format() const { return bytesPerPixel == 3 ? "0x21808" : "0x22009"; }
  ResizePlan Plan() const {
    return ComputeResizePlan(kInWidth, kInHeight, BitCount(), kInWidth, outWidth, outHeight,
                             OutStride(), flag);
  }
};

// What one scaled frame of `method` gives on its own: the preparation
// clears the output, then the method's back-end draws on fresh resources,
// or the core's reference scaler runs.
Bytes FrameOf(const Stream& stream, int method, const Bytes& input, bool flip) {
  const ResizePlan plan = stream.Plan();
  const DrawTarget target{&plan, flip};
  Bytes out(static_cast<size_t>(stream.OutBytes()), 0);
  const int32_t inSize = static_cast<int32_t>(input.size());
  const int32_t outSize = static_cast<int32_t>(out.size());
  if (method >= 0 && method <= 7) {
    GdipBitmaps bitmaps;
    bitmaps.Create(MakeRgbType(stream.Subtype(), kInWidth, kInHeight), kInWidth, kInHeight,
                   stream.InStride(), MakeRgbType(stream.Subtype(), stream.outWidth, stream.outHeight),
                   stream.outWidth, stream.outHeight, stream.OutStride());
    bitmaps.Draw(input.data(), inSize, out.data(), outSize, method, target);
  } else if (method == 8 || method == 9) {
    GdiBitmaps bitmaps;
    bitmaps.Create(RgbHeader(kInWidth, kInHeight, stream.BitCount()),
                   RgbHeader(stream.outWidth, stream.outHeight, stream.BitCount()));
    bitmaps.Stretch(input.data(), inSize, out.data(), outSize, method == 9, target);
  } else if (method == 10 || stream.flag == RESIZEF_CROP) {
    ScaleNearest(stream.bytesPerPixel, input.data(), out.data(), plan, flip);
  } else if (IsResampleMethod(method)) {
    ScaleResample(method, stream.bytesPerPixel, input.data(), out.data(), plan, flip);
  } else {
    ScaleBilinear(stream.bytesPerPixel, input.data(), out.data(), plan, flip);
  }
  return out;
}

// The columns left and right of the picture are zero bytes on every row.
::testing::AssertionResult BarsAreBlack(const Stream& stream, const Bytes& frame) {
  const ResizePlan plan = stream.Plan();
  const int32_t bpp = stream.bytesPerPixel;
  for (int32_t row = 0; row < stream.outHeight; ++row) {
    for (int32_t x = 0; x < stream.outWidth; ++x) {
      if (x >= plan.dstX && x < plan.dstX + plan.dstW) continue;
      for (int32_t b = 0; b < bpp; ++b) {
        const uint8_t value = frame[static_cast<size_t>(row) * stream.OutStride() + x * bpp + b];
        if (value != 0) {
          return ::testing::AssertionFailure() << "bar pixel " << x << " of row " << row << " byte "
                                               << b << " is " << int{value};
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The platform calls of the filter's preparations, frames and destruction,
// written out from the method sequence alone.
class CallScript {
 public:
  explicit CallScript(const Stream& stream) : stream_(stream) {}

  // A preparation: what is held is released, what the method needs is made.
  Calls Prepare(int method) {
    Calls calls = Release();
    const std::string in = std::to_string(kInWidth) + ", " + std::to_string(kInHeight);
    const std::string out = std::to_string(stream_.outWidth) + ", " + std::to_string(stream_.outHeight);
    if (method >= 0 && method <= 7) {
      const std::string holder = std::to_string(sizeof(GdipBitmapHolder));
      sourceMemory_ = Next("mem");
      source_ = Next("img");
      targetMemory_ = Next("mem");
      target_ = Next("img");
      const std::string format = stream_.Format();
      Append(calls, {
          "GdipAlloc(" + holder + ") -> " + sourceMemory_,
          "GdipCreateBitmapFromScan0(" + in + ", 0, " + format + ", null) -> " + source_ + " status 0",
          "GdipAlloc(" + holder + ") -> " + targetMemory_,
          "GdipCreateBitmapFromScan0(" + out + ", 0, " + format + ", null) -> " + target_ + " status 0",
      });
      held_ = kGdip;
    } else if (method == 8 || method == 9) {
      const std::string dc = Next("dc");
      source_ = Next("dib");
      target_ = Next("dib");
      const std::string bits = std::to_string(stream_.BitCount());
      Append(calls, {
          "CreateCompatibleDC(null) -> " + dc,
          "CreateDIBSection(" + dc + ", {40 " + std::to_string(kInWidth) + "x" +
              std::to_string(kInHeight) + " " + bits +
              "bpp compression 0}, DIB_RGB_COLORS, bits, null, 0) -> " + source_,
          "CreateDIBSection(" + dc + ", {40 " + std::to_string(stream_.outWidth) + "x" +
              std::to_string(stream_.outHeight) + " " + bits +
              "bpp compression 0}, DIB_RGB_COLORS, bits, null, 0) -> " + target_,
          "DeleteDC(" + dc + ")",
      });
      held_ = kGdi;
    }
    return calls;
  }

  // One scaled frame with the prepared resources.
  Calls Draw(int method) {
    const ResizePlan p = stream_.Plan();
    const std::string dst = Rect(p.dstX, p.dstY, p.dstW, p.dstH);
    const std::string src = Rect(p.srcX, p.srcY, p.srcW, p.srcH);
    if (method >= 0 && method <= 7) {
      const std::string format = stream_.Format();
      const std::string gfx = Next("gfx");
      return {
          "GdipBitmapLockBits(" + source_ + ", " + Rect(0, 0, kInWidth, kInHeight) + ", Write, " +
              format + ", record) -> 0",
          "GdipBitmapUnlockBits(" + source_ + ", record) -> 0",
          "GdipGetImageGraphicsContext(" + target_ + ") -> " + gfx,
          "GdipSetInterpolationMode(" + gfx + ", " + std::to_string(method) + ")",
          "GdipDrawImageRectRectI(" + gfx + ", " + source_ + ", " + dst + ", " + src +
              ", UnitPixel, null, null, null)",
          "GdipDeleteGraphics(" + gfx + ")",
          "GdipBitmapLockBits(" + target_ + ", " + Rect(0, 0, stream_.outWidth, stream_.outHeight) +
              ", Read, " + format + ", record) -> 0",
          "GdipBitmapUnlockBits(" + target_ + ", record) -> 0",
      };
    }
    if (method == 8 || method == 9) {
      const std::string from = Next("dc");
      const std::string to = Next("dc");
      return {
          "CreateCompatibleDC(null) -> " + from,
          "CreateCompatibleDC(null) -> " + to,
          "SelectObject(" + from + ", " + source_ + ")",
          "SelectObject(" + to + ", " + target_ + ")",
          "SetStretchBltMode(" + to + (method == 9 ? ", HALFTONE)" : ", COLORONCOLOR)"),
          "StretchBlt(" + to + ", " + dst + ", " + from + ", " + src + ", SRCCOPY)",
          "GdiFlush()",
          "DeleteDC(" + from + ")",
          "DeleteDC(" + to + ")",
      };
    }
    return {};
  }

  Calls Destruction() { return Release(); }

 private:
  enum Held { kNothing, kGdip, kGdi };

  static void Append(Calls& calls, std::initializer_list<std::string> more) {
    calls.insert(calls.end(), more.begin(), more.end());
  }
  static std::string Rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
           std::to_string(h);
  }
  std::string Next(const std::string& kind) { return kind + std::to_string(++created_[kind]); }

  // GDI+ bitmaps first, each disposed and then its holder freed; then the
  // DIB sections.
  Calls Release() {
    Calls calls;
    if (held_ == kGdip) {
      calls = {"GdipDisposeImage(" + source_ + ")", "GdipFree(" + sourceMemory_ + ")",
               "GdipDisposeImage(" + target_ + ")", "GdipFree(" + targetMemory_ + ")"};
    } else if (held_ == kGdi) {
      calls = {"DeleteObject(" + source_ + ")", "DeleteObject(" + target_ + ")"};
    }
    held_ = kNothing;
    return calls;
  }

  const Stream stream_;
  std::map<std::string, int> created_;
  Held held_ = kNothing;
  std::string source_, target_, sourceMemory_, targetMemory_;
};

// The lock records are fields of the filter; the log shows them by address.
Calls WithRecordsNamed(Calls calls) {
  static const std::regex address(", 0x[0-9a-f]+\\)");
  for (std::string& call : calls) call = std::regex_replace(call, address, ", record)");
  return calls;
}

// Every resource the log shows made is released exactly once, and nothing
// is released that the log does not show made.
::testing::AssertionResult EachReleasedOnce(const Calls& calls) {
  static const std::regex made("-> ((dc|dib|img|gfx|mem)[0-9]+)");
  static const std::regex released(
      "^(DeleteDC|DeleteObject|GdipDisposeImage|GdipDeleteGraphics|GdipFree)\\(([^)]*)\\)$");
  std::map<std::string, int> releases;
  for (const std::string& call : calls) {
    std::smatch m;
    if (std::regex_search(call, m, made)) releases.emplace(m[1], 0);
  }
  for (const std::string& call : calls) {
    std::smatch m;
    if (!std::regex_match(call, m, released)) continue;
    auto it = releases.find(m[2]);
    if (it == releases.end()) return ::testing::AssertionFailure() << "released unmade: " << call;
    ++it->second;
  }
  for (const auto& [name, count] : releases) {
    if (count != 1) return ::testing::AssertionFailure() << name << " released " << count << " times";
  }
  return ::testing::AssertionSuccess() << releases.size() << " resources";
}

// Our source, Corvantis (made through its creation function, as the class
// factory makes it), the Sample Grabber and the Null Renderer, connected
// and running.
class CorvantisGraph {
 public:
  // Builds the graph around `filter`, or around a filter of this program's
  // own when none is given.
  ::testing::AssertionResult Build(const Stream& stream, bool topDown,
                                   ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>()) {
    source_ = ComPtr<CFrameSource>(new CFrameSource(MakeRgbType(stream.Subtype(), kInWidth, kInHeight)));
    HRESULT hr = S_OK;
    filter_ = std::move(filter);
    if (!filter_) {
      CUnknown* object = CScaleFilter::CreateInstance(nullptr, &hr);
      if (!object) return ::testing::AssertionFailure() << "no filter";
      hr = object->NonDelegatingQueryInterface(IID_IBaseFilter, filter_.put_void());
      if (hr != S_OK) return ::testing::AssertionFailure() << "no IBaseFilter: " << std::hex << hr;
    }
    if ((hr = filter_->QueryInterface(IID_IResize, resize_.put_void())) != S_OK ||
        (hr = filter_->QueryInterface(IID_IScaleSettings, settings_.put_void())) != S_OK ||
        (hr = resize_->put_Size(stream.outHeight, stream.outWidth, stream.flag)) != S_OK ||
        (hr = graph_.Create()) != S_OK || (hr = graph_.Add(source_.get(), L"Source")) != S_OK ||
        (hr = graph_.Add(filter_.get(), L"Corvantis")) != S_OK) {
      return ::testing::AssertionFailure() << "setting up: " << std::hex << hr;
    }
    ComPtr<IPin> in = FirstPin(filter_.get(), PINDIR_INPUT);
    ComPtr<IPin> out = FirstPin(filter_.get(), PINDIR_OUTPUT);
    ComPtr<IPin> grabberOut = FirstPin(graph_.Grabber(), PINDIR_OUTPUT);
    if (!in || !out || !grabberOut) return ::testing::AssertionFailure() << "pins missing";
    // The grabber's output gets the same type, or the grabber brings its
    // input back to the type our output pin offers.
    const CMediaType topDownType = MakeRgbType(stream.Subtype(), stream.outWidth, -stream.outHeight);
    const AM_MEDIA_TYPE* type = topDown ? &topDownType : nullptr;
    if ((hr = graph_.ConnectDirect(source_->Pin(), in.get())) != S_OK ||
        (hr = graph_.ConnectDirect(out.get(), graph_.GrabberInput(), type)) != S_OK ||
        (hr = graph_.ConnectDirect(grabberOut.get(), graph_.RendererInput(), type)) != S_OK) {
      return ::testing::AssertionFailure() << "connecting: " << std::hex << hr;
    }
    AM_MEDIA_TYPE connected{};
    if ((hr = out->ConnectionMediaType(&connected)) != S_OK) {
      return ::testing::AssertionFailure() << "no connection type: " << std::hex << hr;
    }
    const VIDEOINFOHEADER* info = VideoInfoOf(connected);
    const LONG height = info ? info->bmiHeader.biHeight : 0;
    CoTaskMemFree(connected.pbFormat);
    if (connected.pUnk) connected.pUnk->Release();
    if (height != (topDown ? -stream.outHeight : stream.outHeight)) {
      return ::testing::AssertionFailure() << "connected with height " << height;
    }
    hr = graph_.Run();
    if (hr != S_OK && hr != S_FALSE) return ::testing::AssertionFailure() << "Run: " << std::hex << hr;
    return ::testing::AssertionSuccess();
  }

  IScaleSettings* Settings() const { return settings_.get(); }
  GrabberRecorder& Recorder() { return graph_.Recorder(); }

  HRESULT Push(const Bytes& frame, int index) {
    FrameMarks marks;
    marks.start = index * kFrameTime;
    marks.stop = marks.start + kFrameTime;
    return source_->DeliverFrame(frame.data(), static_cast<LONG>(frame.size()), marks);
  }

  // A frame whose sample carries `type`, as a source that stamps its type
  // on samples sends it.
  HRESULT PushWithType(const Bytes& frame, const CMediaType& type) {
    return source_->DeliverPrepared([&](IMediaSample* sample) {
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      std::copy(frame.begin(), frame.end(), data);
      sample->SetActualDataLength(static_cast<LONG>(frame.size()));
      sample->SetMediaType(const_cast<CMediaType*>(&type));
    });
  }

  // Stops and dismantles the graph and lets go of both filters: true when
  // nobody else held them.
  ::testing::AssertionResult Destroy() {
    graph_.Destroy();
    resize_.reset();
    settings_.reset();
    if (filter_ && !ReleaseLast(filter_)) return ::testing::AssertionFailure() << "the filter lives on";
    if (source_ && !ReleaseLast(source_)) return ::testing::AssertionFailure() << "the source lives on";
    return ::testing::AssertionSuccess();
  }

 private:
  PlatformGraph graph_;
  ComPtr<CFrameSource> source_;
  ComPtr<IBaseFilter> filter_;
  ComPtr<IResize> resize_;
  ComPtr<IScaleSettings> settings_;
};

struct GraphCase {
  const char* name;
  int32_t bytesPerPixel;
  int lastMethod;  // switched to after 0 to 14 (-1: none), held at destruction
  bool topDown;    // the output pin is connected with a top-down type
};

const GraphCase kGraphCases[] = {
    {"RGB24, ends holding GDI+ bitmaps", 3, 4, false},
    {"RGB32, ends holding DIB sections, top-down output", 4, 9, true},
    {"RGB32, ends holding nothing", 4, -1, false},
};

class GraphWithRecordedCalls : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_TRUE(PlatformCallsInstalled());
  }
};

class FilterGraphTest : public GraphWithRecordedCalls,
                        public ::testing::WithParamInterface<GraphCase> {};

TEST_P(FilterGraphTest, EveryMethodDeliversItsScalersFrameAndResourcesFollowTheMethod) {
  const GraphCase& c = GetParam();
  const Stream stream{c.bytesPerPixel};
  std::vector<int> methods = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  if (c.lastMethod >= 0) methods.push_back(c.lastMethod);
  std::vector<Bytes> inputs, expected;
  for (size_t i = 0; i < methods.size(); ++i) {
    inputs.push_back(NoisePicture(stream.InBytes(), static_cast<uint32_t>(100 + i)));
    expected.push_back(FrameOf(stream, methods[i], inputs.back(), c.topDown));
  }

  // From here on every platform call is recorded: making, connecting and
  // running the filter make none.
  CallRecording recording;
  CorvantisGraph graph;
  ASSERT_TRUE(graph.Build(stream, c.topDown));
  EXPECT_EQ(recording.Calls(), Calls()) << "before the first frame";
  CallScript script(stream);
  Calls all;
  for (size_t i = 0; i < methods.size(); ++i) {
    const int method = methods[i];
    SCOPED_TRACE(::testing::Message() << "frame " << i << ", method " << method);
    ASSERT_EQ(graph.Settings()->put_Method(method), S_OK);
    EXPECT_EQ(recording.Calls(), Calls()) << "put_Method touched the platform";
    ASSERT_EQ(graph.Push(inputs[i], static_cast<int>(i)), S_OK);
    const Calls calls = WithRecordsNamed(recording.Calls());
    Calls scripted = script.Prepare(method);
    const Calls drawn = script.Draw(method);
    scripted.insert(scripted.end(), drawn.begin(), drawn.end());
    EXPECT_EQ(calls, scripted);
    all.insert(all.end(), calls.begin(), calls.end());
    recording.Clear();

    const auto samples = graph.Recorder().Samples();
    ASSERT_EQ(samples.size(), i + 1);
    const Bytes& delivered = samples.back().bytes;
    ASSERT_EQ(delivered.size(), static_cast<size_t>(stream.OutBytes()));
    EXPECT_EQ(delivered, expected[i]) << FirstDifference(delivered, expected[i], stream.OutStride());
    EXPECT_NE(delivered, Bytes(delivered.size(), 0)) << "an all-black frame";
    EXPECT_TRUE(BarsAreBlack(stream, delivered));
  }
  EXPECT_TRUE(graph.Destroy());
  const Calls last = WithRecordsNamed(recording.Calls());
  EXPECT_EQ(last, script.Destruction());
  all.insert(all.end(), last.begin(), last.end());
  EXPECT_TRUE(EachReleasedOnce(all));
}

INSTANTIATE_TEST_SUITE_P(Endings, FilterGraphTest, ::testing::ValuesIn(kGraphCases),
                         [](const ::testing::TestParamInfo<GraphCase>& info) {
                           return std::string(info.param.bytesPerPixel == 3 ? "Rgb24" : "Rgb32") +
                                  (info.param.lastMethod < 0 ? "Nothing"
                                   : info.param.lastMethod <= 7 ? "GdipBitmaps"
                                                                : "DibSections") +
                                  (info.param.topDown ? "TopDown" : "BottomUp");
                         });

using FilterGraphPathTest = GraphWithRecordedCalls;

// Under RESIZEF_CROP, and when the output size is the input size, frames
// take the nearest-neighbour scaler or the row copy: the preparation still
// makes the method's resources, and no frame draws with them.
TEST_F(FilterGraphPathTest, CropAndIdentityFramesPrepareTheBackEndButNeverDrawWithIt) {
  struct Case {
    const char* name;
    int32_t outWidth, outHeight, flag;
    int method;
  };
  static const Case kCases[] = {
      {"crop, GDI+", 20, 14, RESIZEF_CROP, 3},
      {"crop, GDI", 20, 14, RESIZEF_CROP, 9},
      {"identity, GDI+", kInWidth, kInHeight, RESIZEF_STRETCH, 5},
      {"identity, GDI", kInWidth, kInHeight, RESIZEF_STRETCH, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Stream stream{3, c.outWidth, c.outHeight, c.flag};
    const Bytes input = NoisePicture(stream.InBytes(), 7);
    Bytes expected;
    if (c.outWidth == kInWidth) {
      expected = input;  // rows of 96 bytes either way
    } else {
      expected = FrameOf(stream, 10, input, false);
    }
    CallRecording recording;
    CorvantisGraph graph;
    ASSERT_TRUE(graph.Build(stream, false));
    ASSERT_EQ(graph.Settings()->put_Method(c.method), S_OK);
    CallScript script(stream);
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_EQ(graph.Push(input, frame), S_OK);
      EXPECT_EQ(WithRecordsNamed(recording.Calls()), frame == 0 ? script.Prepare(c.method) : Calls())
          << "frame " << frame;
      recording.Clear();
    }
    const auto samples = graph.Recorder().Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].bytes, expected);
    EXPECT_EQ(samples[1].bytes, expected);
    EXPECT_TRUE(graph.Destroy());
    EXPECT_EQ(recording.Calls(), script.Destruction());
  }
}

// corvantis.dll from beside this program, loaded as a host loads it.
class ShippedDll {
 public:
  ShippedDll() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path, length);
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"corvantis.dll";
    module_ = LoadLibraryW(dll.c_str());
  }
  ~ShippedDll() {
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    auto canUnload = module_ ? reinterpret_cast<CanUnload>(
                                   reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")))
                             : nullptr;
    if (canUnload && canUnload() == S_OK) FreeLibrary(module_);
  }
  ShippedDll(const ShippedDll&) = delete;
  ShippedDll& operator=(const ShippedDll&) = delete;

  // A filter from the DLL's class factory, or null.
  ComPtr<IBaseFilter> CreateFilter() const {
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    ComPtr<IBaseFilter> filter;
    if (!module_) return filter;
    auto get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    if (!get || get(CLSID_Corvantis, IID_IClassFactory, factory.put_void()) != S_OK) return filter;
    factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void());
    return filter;
  }

 private:
  HMODULE module_ = nullptr;
};

// The DLL a host loads, not this program's own copy of the filter: every
// method delivers in a real graph the frame its scaler makes, with GDI+ as
// this process started it.
// A sample carrying the type the stream already has changes nothing: no
// preparation, no new resources. A new type on a sample still switches the
// stream (the filter takes it and prepares anew), once.
TEST_F(FilterGraphPathTest, OnlyANewTypeOnASamplePreparesTheFilterAgain) {
  const Stream stream{3};
  const Bytes input = NoisePicture(stream.InBytes(), 5);
  const CMediaType connected = MakeRgbType(stream.Subtype(), kInWidth, kInHeight);
  CMediaType slower = connected;
  reinterpret_cast<VIDEOINFOHEADER*>(slower.pbFormat)->AvgTimePerFrame = 333333;
  CallRecording recording;
  CorvantisGraph graph;
  ASSERT_TRUE(graph.Build(stream, false));
  ASSERT_EQ(graph.Settings()->put_Method(3), S_OK);  // GDI+: a preparation shows in its calls
  CallScript script(stream);
  struct Step {
    const char* what;
    const CMediaType* type;
    bool prepares;
  };
  const Step steps[] = {
      {"a plain sample", nullptr, true},
      {"the connection's type", &connected, false},
      {"a new type", &slower, true},
      {"that type again", &slower, false},
      {"a plain sample after it", nullptr, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(step.type ? graph.PushWithType(input, *step.type) : graph.Push(input, 0), S_OK);
    Calls expected = step.prepares ? script.Prepare(3) : Calls();
    const Calls draw = script.Draw(3);
    expected.insert(expected.end(), draw.begin(), draw.end());
    EXPECT_EQ(WithRecordsNamed(recording.Calls()), expected);
    recording.Clear();
  }
  const auto samples = graph.Recorder().Samples();
  ASSERT_EQ(samples.size(), std::size(steps));
  for (const auto& sample : samples) EXPECT_EQ(sample.bytes, samples[0].bytes);
  EXPECT_TRUE(graph.Destroy());
  EXPECT_EQ(recording.Calls(), script.Destruction());
}

TEST_F(FilterGraphPathTest, TheShippedDllScalesWithEveryMethodInAGraph) {
  for (const Stream stream : {Stream{3}, Stream{4}}) {
    SCOPED_TRACE(::testing::Message() << stream.bytesPerPixel << " bytes per pixel");
    ShippedDll dll;
    ComPtr<IBaseFilter> filter = dll.CreateFilter();
    ASSERT_TRUE(filter) << "corvantis.dll made no filter";
    CorvantisGraph graph;
    ASSERT_TRUE(graph.Build(stream, stream.bytesPerPixel == 4, std::move(filter)));
    for (int method = 0; method <= 11; ++method) {
      SCOPED_TRACE(::testing::Message() << "method " << method);
      const Bytes input = NoisePicture(stream.InBytes(), static_cast<uint32_t>(200 + method));
      ASSERT_EQ(graph.Settings()->put_Method(method), S_OK);
      ASSERT_EQ(graph.Push(input, method), S_OK);
      const auto samples = graph.Recorder().Samples();
      ASSERT_EQ(samples.size(), static_cast<size_t>(method + 1));
      const Bytes expected = FrameOf(stream, method, input, stream.bytesPerPixel == 4);
      EXPECT_EQ(samples.back().bytes, expected)
          << FirstDifference(samples.back().bytes, expected, stream.OutStride());
    }
    EXPECT_TRUE(graph.Destroy());
  }
}

// A filter that never prepared has nothing to release.
TEST_F(FilterGraphPathTest, AFilterThatNeverPreparedReleasesNothing) {
  CallRecording recording;
  CorvantisGraph graph;
  ASSERT_TRUE(graph.Build(Stream{3}, false));
  ASSERT_EQ(graph.Settings()->put_Method(9), S_OK);
  EXPECT_TRUE(graph.Destroy());
  EXPECT_EQ(recording.Calls(), Calls());
}

}  // namespace
}  // namespace corvantis::testing
