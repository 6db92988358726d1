// The four host threads: each makes one kind of change as fast as a host
// honestly would (no pause, a yield, or a millisecond or two between
// changes), chosen from its own seeded generator.
#include "framework/platform.h"

#include <dvdmedia.h>

#include <sstream>

#include "tests/filter/test_media_types.h"
#include "tests/hardening/soak/soak_run.h"

namespace corvantis::testing {
namespace {

constexpr uint64_t kSizeStream = 1;
constexpr uint64_t kFlagStream = 2;
constexpr uint64_t kMethodStream = 3;
constexpr uint64_t kTypeStream = 4;

// Flags and methods change as fast as a host can click through them;
// sizes and types a little slower, as a host that lays out a window would.
void Pace(SoakRandom& random, bool quick) {
  const uint32_t pick = random.Below(10);
  if (pick < 5) {
    Sleep(quick ? 0 : 1);
  } else if (pick < 9) {
    Sleep(quick ? 1 : static_cast<DWORD>(random.Between(1, 4)));
  } else {
    Sleep(static_cast<DWORD>(quick ? random.Between(2, 5) : random.Between(5, 15)));
  }
}

// Mostly the four IResize flags; now and then a value any other acts as
// stretch.
const int32_t kFlags[] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 5, -1};

struct Size {
  int32_t width;
  int32_t height;
};
const Size kInvalidSizes[] = {{0, 4}, {5, 0}, {-3, 7}, {6, -2}, {0, 0}};
const int32_t kInvalidMethods[] = {15, -1, 100};

std::string Call(const char* name, int32_t a, int32_t b = INT32_MIN, int32_t c = INT32_MIN) {
  std::ostringstream text;
  text << name << "(" << a;
  if (b != INT32_MIN) text << ", " << b;
  if (c != INT32_MIN) text << ", " << c;
  text << ")";
  return text.str();
}

}  // namespace

void SoakRun::CalmFor(DWORD ms) { calmUntil_ = GetTickCount() + ms; }

void SoakRun::WaitOutCalm() const {
  while (!Stopping() && static_cast<LONG>(calmUntil_.load() - GetTickCount()) > 0) Sleep(1);
}

void SoakRun::CheckReadBack(const FilterModel& s, int row) {
  std::ostringstream wrong;
  board_.Begin(row, "get_Size, get_InputSize, get_MediaType");
  int height = 0, width = 0, inHeight = 0, inWidth = 0;
  long flag = 0;
  const HRESULT sizeResult = graph_.Resize()->get_Size(&height, &width, &flag);
  const HRESULT inputResult = graph_.Resize()->get_InputSize(&inHeight, &inWidth);
  AM_MEDIA_TYPE type{};
  const HRESULT typeResult = graph_.Resize()->get_MediaType(&type);
  board_.End(row);
  if (sizeResult != S_OK || height != s.outHeight || width != s.outWidth || flag != s.flag) {
    wrong << " get_Size 0x" << std::hex << sizeResult << std::dec << ": " << width << "x"
          << height << " flag " << flag << ";";
  }
  if (inputResult != S_OK || inHeight != s.input.height || inWidth != s.input.width) {
    wrong << " get_InputSize: " << inWidth << "x" << inHeight << ";";
  }
  const BITMAPINFOHEADER* header = nullptr;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    header = &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    header = &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  }
  const int32_t bpp = s.storedBytesPerPixel;
  const DWORD image = static_cast<DWORD>(bpp * s.outHeight * ((s.outWidth + 3) / 4 * 4));
  if (typeResult != S_OK || (bpp == 0) != (header == nullptr) ||
      (header && (header->biWidth != s.outWidth || header->biHeight != s.outHeight ||
                  header->biBitCount != 8 * bpp || header->biSizeImage != image ||
                  type.lSampleSize != image))) {
    wrong << " get_MediaType 0x" << std::hex << typeResult << std::dec;
    if (header) {
      wrong << ": " << header->biWidth << "x" << header->biHeight << "x" << header->biBitCount
            << " image " << header->biSizeImage << " sample " << type.lSampleSize;
    }
    wrong << ";";
  }
  if (typeResult == S_OK) FreeMediaType(type);
  if (!wrong.str().empty()) {
    ++figures_.unexpected;
    Fail("the getters disagree with " + Describe(s) + ":" + wrong.str());
  }
}

void SoakRun::SizeThread() {
  SoakRandom random(options_.seed, kSizeStream);
  IResize* resize = graph_.Resize();
  while (!Stopping()) {
    // Only this thread changes the size, so the current one is known.
    const FilterModel latest = log_->Latest();
    // Mostly a size the connected buffers still hold (written at their
    // pitch until the graph thread reconnects); now and then any small
    // size (a frame that no longer fits stays cleared), an input's own size
    // (the identity copy), the current size on its side (kept as it is) or
    // a size the filter refuses.
    Size size{random.Between(1, 48), random.Between(1, 36)};
    const uint32_t pick = random.Below(100);
    const int32_t connectedWidth =
        latest.input.bytesPerPixel > 0 ? latest.output.stride / latest.input.bytesPerPixel : 0;
    const int32_t connectedHeight =
        latest.output.stride > 0 ? latest.output.bufferBytes / latest.output.stride : 0;
    if (pick < 3) {
      size = Size{latest.outHeight, latest.outWidth};
    } else if (pick < 6) {
      size = random.Pick(kInvalidSizes);
    } else if (pick < 12) {
      const InputFormat& input = random.Pick(kSoakInputs);
      size = Size{input.width, input.height};
    } else if (pick < 92 && latest.output.connected && connectedWidth > 0 && connectedHeight > 0) {
      size = Size{random.Between(1, connectedWidth), random.Between(1, connectedHeight)};
    }
    const int32_t flag = random.Pick(kFlags);
    const bool readBack = random.Percent(20);
    const std::string call = Call("put_Size", size.height, size.width, flag);
    log_->Apply([&](const FilterModel& before, int64_t op) {
      board_.Begin(kSizeRow, call);
      const HRESULT hr = resize->put_Size(size.height, size.width, flag);
      board_.End(kSizeRow);
      const FilterModel after =
          Judge(hr, IsValidSize(size.width, size.height),
                AfterPutSize(before, op, size.height, size.width, flag), before, call);
      if (readBack) CheckReadBack(after, kSizeRow);
      return after;
    });
    board_.Progress();
    Pace(random, false);
    WaitOutCalm();
  }
}

void SoakRun::FlagThread() {
  SoakRandom random(options_.seed, kFlagStream);
  IScaleSettings* settings = graph_.Settings();
  while (!Stopping()) {
    const int32_t flag = random.Pick(kFlags);
    if (random.Percent(10)) {
      // The value kept for compatibility: no lock, no effect.
      const int32_t extra = random.Between(-1000, 1000);
      const std::string call = Call("put_Extra", extra);
      log_->Apply([&](const FilterModel& before, int64_t) {
        board_.Begin(kFlagRow, call);
        const HRESULT hr = settings->put_Extra(extra);
        board_.End(kFlagRow);
        if (hr != S_OK) {
          ++figures_.unexpected;
          Fail(call + " did not return S_OK");
        }
        return before;
      });
    }
    const std::string call = Call("put_Flag", flag);
    log_->Apply([&](const FilterModel& before, int64_t) {
      board_.Begin(kFlagRow, call);
      const HRESULT hr = settings->put_Flag(flag);
      board_.End(kFlagRow);
      return Judge(hr, true, AfterPutFlag(before, flag), before, call);
    });
    board_.Progress();
    Pace(random, true);
    WaitOutCalm();
  }
}

void SoakRun::MethodThread() {
  SoakRandom random(options_.seed, kMethodStream);
  IScaleSettings* settings = graph_.Settings();
  while (!Stopping()) {
    // Mostly our own scalers, whose frames are checked byte for byte.
    const uint32_t pick = random.Below(100);
    int32_t method = pick < 30 ? 10 : pick < 50 ? 11 : 12 + static_cast<int32_t>(pick % 3);
    if (pick >= 95) {
      method = random.Pick(kInvalidMethods);
    } else if (pick >= 80) {
      method = random.Between(0, 9);
    }
    const std::string call = Call("put_Method", method);
    log_->Apply([&](const FilterModel& before, int64_t) {
      board_.Begin(kMethodRow, call);
      const HRESULT hr = settings->put_Method(method);
      board_.End(kMethodRow);
      return Judge(hr, IsValidMethod(method), AfterPutMethod(before, method), before, call);
    });
    board_.Progress();
    Pace(random, true);
    WaitOutCalm();
  }
}

void SoakRun::TypeThread() {
  SoakRandom random(options_.seed, kTypeStream);
  IResize* resize = graph_.Resize();
  while (!Stopping()) {
    // Mostly a type of the input's own pixel size, as a host that means it
    // would store; sometimes the other size, a VIDEOINFOHEADER2 block or no
    // block at all.
    const InputFormat input = log_->Latest().input;
    const bool sameSize = random.Percent(90);
    const int32_t bytesPerPixel = sameSize ? input.bytesPerPixel : 7 - input.bytesPerPixel;
    const GUID& subtype = bytesPerPixel == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
    const uint32_t form = random.Below(100);
    const LONG width = random.Between(1, 640);
    const LONG height = random.Between(1, 480);
    CMediaType type;
    int32_t stored = bytesPerPixel;
    std::string call;
    if (form < 5) {
      type.SetType(&MEDIATYPE_Video);
      type.SetSubtype(&subtype);
      type.SetFormatType(&FORMAT_VideoInfo);
      stored = 0;
      call = Call("put_MediaType without a format block, bpp", bytesPerPixel);
    } else if (form < 30) {
      type = VideoInfo2Type(subtype, width, height);
      call = Call("put_MediaType VIDEOINFOHEADER2 bpp", bytesPerPixel, width, height);
    } else {
      type = VideoInfoType(subtype, width, height);
      call = Call("put_MediaType VIDEOINFOHEADER bpp", bytesPerPixel, width, height);
    }
    log_->Apply([&](const FilterModel& before, int64_t op) {
      board_.Begin(kTypeRow, call);
      const HRESULT hr = resize->put_MediaType(&type);
      board_.End(kTypeRow);
      return Judge(hr, true, AfterPutMediaType(before, op, stored), before, call);
    });
    board_.Progress();
    Pace(random, false);
    WaitOutCalm();
  }
}

}  // namespace corvantis::testing
