#include "tests/hardening/lifetime/cycle_settings.h"

#include <corvantis/corvantis.h>

#include "core/scale_method.h"

namespace corvantis::testing {
namespace {

struct FrameSizes {
  int inWidth, inHeight, outWidth, outHeight;
};

// Small frames, so that a cycle costs its objects and not its pixels:
// smaller and larger both ways, equal sizes (the row copy), and odd RGB24
// rows that are no multiple of 4.
const FrameSizes kSizes[] = {
    {8, 6, 10, 4}, {16, 12, 6, 9}, {7, 5, 7, 5}, {5, 3, 12, 8}, {33, 17, 20, 15},
};
constexpr int kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

// Every setting is visited once per kSettingCount cycles: the stride is
// prime to kSettingCount (2400 = 2^5 * 3 * 5^2; 247 = 13 * 19), and to half
// of it.
constexpr int kStride = 247;

int StrideThrough(int cycle, unsigned seed, int count) {
  return static_cast<int>((static_cast<unsigned long long>(cycle) * kStride + seed) % count);
}

static_assert(kSettingCount == kMethodCount * 4 * 2 * kSizeCount * 2 * 2,
              "every setting is enumerated once");

}  // namespace

CycleSetting SettingOfIndex(int index) {
  int rest = index;
  const int method = rest % kMethodCount;
  rest /= kMethodCount;
  const int flag = rest % 4;
  rest /= 4;
  const int bytesPerPixel = rest % 2 == 0 ? 3 : 4;
  rest /= 2;
  const FrameSizes& sizes = kSizes[rest % kSizeCount];
  rest /= kSizeCount;
  // Either the type the filter offers, or a top-down type two pixels wider
  // asked for by the downstream pin.
  const bool topDownWider = rest % 2 == 1;
  rest /= 2;

  CycleSetting setting;
  setting.index = index;
  setting.setup = FrameSetup{bytesPerPixel,
                             sizes.inWidth,
                             sizes.inHeight,
                             sizes.outWidth,
                             sizes.outHeight,
                             topDownWider ? sizes.outWidth + 2 : sizes.outWidth,
                             topDownWider,
                             flag,
                             method};
  setting.downstreamAllocator = rest % 2 == 0;
  setting.graphTakesItApart = false;
  return setting;
}

CycleSetting SettingOfCycle(int cycle, unsigned seed) {
  return SettingOfIndex(StrideThrough(cycle, seed, kSettingCount));
}

CycleSetting SettingOfGraphCycle(int cycle, unsigned seed) {
  CycleSetting setting = SettingOfIndex(StrideThrough(cycle, seed, kSettingCount / 2));
  setting.graphTakesItApart = (cycle / (kSettingCount / 2)) % 2 == 1;
  return setting;
}

std::vector<BYTE> InputOfSetting(const CycleSetting& setting) {
  return PatternFrame(InputBytesOf(setting.setup), setting.index);
}

bool CoreMakesFrame(const FrameSetup& s) {
  return s.method == kMethodNearest || s.method == kMethodBilinear ||
         IsResampleMethod(s.method) || s.flag == RESIZEF_CROP ||
         (s.inWidth == s.outWidth && s.inHeight == s.outHeight);
}

std::string Describe(const FrameSetup& s) {
  return std::string(s.bytesPerPixel == 3 ? "RGB24 " : "RGB32 ") + std::to_string(s.inWidth) +
         "x" + std::to_string(s.inHeight) + " -> " + std::to_string(s.outWidth) + "x" +
         std::to_string(s.outHeight) + " (pitch " + std::to_string(s.outBiWidth) +
         (s.flip ? ", top-down)" : ", bottom-up)") + " flag " + std::to_string(s.flag) +
         " method " + std::to_string(s.method);
}

std::string Describe(const CycleSetting& setting) {
  return Describe(setting.setup) +
         (setting.downstreamAllocator ? ", downstream's allocator" : ", Corvantis's allocator") +
         (setting.graphTakesItApart ? ", the graph takes it apart" : "");
}

}  // namespace corvantis::testing
