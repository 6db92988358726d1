// IResize and IScaleSettings on the filter object: what each setter stores,
// what the getters report, the swapped-size debugger text, and the
// refusals, each of which leaves every value as it was.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <climits>
#include <cstring>

#include "filter/scale_filter.h"
#include "tests/filter/debugger_text.h"
#include "tests/filter/scale_filter_harness.h"
#include "tests/filter/com_scope.h"
#include "tests/filter/refusing_malloc_spy.h"
#include "tests/support/counting_unknown.h"

namespace corvantis::testing {
namespace {

// 8 x 4 RGB24 letterboxed into 4 x 4 (rows 1 and 2 hold the picture): the
// bars show whether a frame prepared.
const FrameSetup kProbe = {3, 8, 4, 4, 4, 4, false, RESIZEF_PRESERVEASPECTRATIO, 10};

class Control : public ::testing::Test {
 protected:
  void StartProbe() {
    ASSERT_TRUE(f_.Stream(kProbe));
    const std::vector<BYTE> input = PatternFrame(InputBytesOf(kProbe), 1);
    ASSERT_EQ(f_.RunFrame(input, 0xC3), CoreFrame(kProbe, input, true, 0xC3));
  }

  // The next frame with `setup` (as the filter now holds it) into a buffer
  // of the probe's size that starts as 0x5A bytes.
  void ExpectNextFrame(const FrameSetup& setup, bool prepares) {
    const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 2);
    EXPECT_EQ(f_.RunFrame(input, 0x5A), CoreFrame(setup, input, prepares, 0x5A));
  }

  void ExpectProbeUnchanged(const FilterSnapshot& before) {
    EXPECT_EQ(f_.Snapshot(), before);
    ExpectNextFrame(kProbe, false);
  }

  ComScope com_;
  // A stored type's pUnk: declared before the filter so that it outlives
  // the filter's last release of it.
  CountingUnknown unknown_;
  ScaleFilterHarness f_;
};

TEST_F(Control, PutSizeStoresHeightWidthAndFlag) {
  DebuggerTextCapture debugger;
  ASSERT_EQ(f_->put_Size(240, 320, RESIZEF_PRESERVEASPECTRATIO), S_OK);
  int height = 0, width = 0;
  long flag = -1;
  ASSERT_EQ(f_->get_Size(&height, &width, &flag), S_OK);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(flag, RESIZEF_PRESERVEASPECTRATIO);

  ASSERT_EQ(f_->put_Flag(RESIZEF_STRETCH), S_OK);
  ASSERT_EQ(f_->get_Size(&height, &width, &flag), S_OK);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(flag, RESIZEF_STRETCH);

  // The current size asked for again is no swap.
  ASSERT_EQ(f_->put_Size(240, 320, RESIZEF_CROP), S_OK);
  ASSERT_EQ(f_->get_Size(&height, &width, &flag), S_OK);
  EXPECT_EQ(flag, RESIZEF_CROP);
  EXPECT_EQ(debugger.Text(), "");
  EXPECT_EQ(debugger.Messages(), 0);
}

TEST_F(Control, CurrentSizeTurnedOnItsSideIsReportedAndIgnored) {
  // A new filter is 300 wide and 200 high; this asks for 200 wide, 300 high.
  DebuggerTextCapture debugger;
  EXPECT_EQ(f_->put_Size(300, 200, RESIZEF_STRETCH), S_OK);
  EXPECT_EQ(debugger.Text(), kSwappedSizeText);
  EXPECT_EQ(debugger.Messages(), 1);
  int height = 0, width = 0;
  long flag = -1;
  ASSERT_EQ(f_->get_Size(&height, &width, &flag), S_OK);
  EXPECT_EQ(height, 200);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(flag, RESIZEF_STRETCH);
}

TEST_F(Control, SquareSizeRepeatedIsReportedAsSwappedAndStillPrepares) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());  // 4 x 4
  DebuggerTextCapture debugger;
  EXPECT_EQ(f_->put_Size(4, 4, RESIZEF_STRETCH), S_OK);
  EXPECT_EQ(debugger.Text(), kSwappedSizeText);
  EXPECT_EQ(debugger.Messages(), 1);
  int height = 0, width = 0;
  long flag = -1;
  ASSERT_EQ(f_->get_Size(&height, &width, &flag), S_OK);
  EXPECT_EQ(height, 4);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(flag, RESIZEF_STRETCH);
  FrameSetup stretched = kProbe;
  stretched.flag = RESIZEF_STRETCH;
  ExpectNextFrame(stretched, true);
}

struct BadSize {
  const char* name;
  int height;
  int width;
};

const BadSize kBadSizes[] = {
    {"ZeroHeight", 0, 300},
    {"ZeroWidth", 200, 0},
    {"NegativeHeight", -1, 300},
    {"NegativeWidth", 200, -1},
    {"BothMinimal", INT_MIN, INT_MIN},
    // 4 bytes x 32768 x 16384 = 2^31: one byte too many for a sample.
    {"FrameOverflows32Bits", 16384, 32768},
    // 32765 pixels are counted as 32768 in the declared image size.
    {"RoundedRowOverflows", 16384, 32765},
    {"RowOverflows32Bits", 1, INT_MAX},
    {"TallestOverflows32Bits", INT_MAX, 1},
};

class RefusedSize : public Control, public ::testing::WithParamInterface<BadSize> {};

TEST_P(RefusedSize, ChangesNothing) {
  const BadSize c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  const FilterSnapshot before = f_.Snapshot();
  DebuggerTextCapture debugger;
  EXPECT_EQ(f_->put_Size(c.height, c.width, RESIZEF_STRETCH), E_INVALIDARG);
  EXPECT_EQ(debugger.Messages(), 0);
  ExpectProbeUnchanged(before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RefusedSize, ::testing::ValuesIn(kBadSizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Control, LargestSizeIsAccepted) {
  // 4 bytes x 32768 x 16383 fits 32 bits.
  ASSERT_EQ(f_->put_Size(16383, 32768, RESIZEF_STRETCH), S_OK);
  int height = 0, width = 0;
  long flag = -1;
  ASSERT_EQ(f_->get_Size(&height, &width, &flag), S_OK);
  EXPECT_EQ(height, 16383);
  EXPECT_EQ(width, 32768);
}

TEST_F(Control, MethodOutsideTheFifteenIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  const FilterSnapshot before = f_.Snapshot();
  for (int method : {-1, 15, 16, INT_MAX, INT_MIN}) {
    EXPECT_EQ(f_->put_Method(method), E_INVALIDARG) << method;
  }
  ExpectProbeUnchanged(before);
}

TEST_F(Control, EveryMethodIsAcceptedAndPrepares) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  for (int method = 0; method < 15; ++method) {
    SCOPED_TRACE(method);
    EXPECT_EQ(f_->put_Method(method), S_OK);
    FrameSetup setup = kProbe;
    setup.method = method;
    if (method >= 10) {
      ExpectNextFrame(setup, true);
    } else {
      // No platform back-end yet: the frame is delivered, nothing more.
      const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 2);
      f_.RunFrame(input, 0x5A);
    }
  }
}

struct FlagCase {
  const char* name;
  int flag;
  int actsAs;
};

const FlagCase kFlags[] = {
    {"Stretch", RESIZEF_STRETCH, RESIZEF_STRETCH},
    {"Crop", RESIZEF_CROP, RESIZEF_CROP},
    {"PreserveAspectRatio", RESIZEF_PRESERVEASPECTRATIO, RESIZEF_PRESERVEASPECTRATIO},
    {"NoLetterbox", RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX, RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX},
    {"Five", 5, RESIZEF_STRETCH},
    {"MinusOne", -1, RESIZEF_STRETCH},
    {"Minimal", INT_MIN, RESIZEF_STRETCH},
};

class FlagSetting : public Control, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagSetting, IsStoredReportedAndActsAtTheNextFrame) {
  const FlagCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  // The 8 x 4 frame into 4 x 4 differs under each of the four flags.
  ASSERT_EQ(f_->put_Flag(c.flag), S_OK);
  int height = 0, width = 0;
  long flag = 0;
  ASSERT_EQ(f_->get_Size(&height, &width, &flag), S_OK);
  EXPECT_EQ(flag, c.flag);
  FrameSetup actsAs = kProbe;
  actsAs.flag = c.actsAs;
  ExpectNextFrame(actsAs, true);
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagSetting, ::testing::ValuesIn(kFlags),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Control, PutExtraChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  const FilterSnapshot before = f_.Snapshot();
  for (int value : {0, 1, -1, 11, INT_MAX, INT_MIN}) {
    EXPECT_EQ(f_->put_Extra(value), S_OK) << value;
  }
  ExpectProbeUnchanged(before);
}

TEST_F(Control, NullOutPointersAreRefusedAndNothingIsWritten) {
  int height = -7, width = -7;
  long flag = -7;
  EXPECT_EQ(f_->get_Size(nullptr, &width, &flag), E_POINTER);
  EXPECT_EQ(f_->get_Size(&height, nullptr, &flag), E_POINTER);
  EXPECT_EQ(f_->get_Size(&height, &width, nullptr), E_POINTER);
  EXPECT_EQ(f_->get_InputSize(nullptr, &width), E_POINTER);
  EXPECT_EQ(f_->get_InputSize(&height, nullptr), E_POINTER);
  EXPECT_EQ(height, -7);
  EXPECT_EQ(width, -7);
  EXPECT_EQ(flag, -7);
  EXPECT_EQ(f_->get_MediaType(nullptr), E_POINTER);
}

TEST_F(Control, NullMediaTypeIsRefusedAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  const FilterSnapshot before = f_.Snapshot();
  EXPECT_EQ(f_->put_MediaType(nullptr), E_POINTER);
  ExpectProbeUnchanged(before);
}

TEST_F(Control, MediaTypeThatCannotBeCopiedGivesOutOfMemory) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  const FilterSnapshot before = f_.Snapshot();
  CMediaType host = VideoInfoType(MEDIASUBTYPE_RGB24, 640, 480);
  AM_MEDIA_TYPE hostile = host;
  // No 32-bit process can be given this; a 64-bit one may, so COM's
  // allocator is made to refuse it in both.
  hostile.cbFormat = 0xFFFFFFF0u;
  {
    AllocationRefusal refuse(0xFFFFFFF0u);
    ASSERT_TRUE(refuse.Registered());
    EXPECT_EQ(f_->put_MediaType(&hostile), E_OUTOFMEMORY);
    EXPECT_EQ(refuse.Refused(), 1);
  }
  ExpectProbeUnchanged(before);
}

TEST_F(Control, HostMediaTypeGetsTheOutputSizeAndPrepares) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  CMediaType host = VideoInfoType(MEDIASUBTYPE_RGB24, 640, 480);
  host.majortype = MEDIATYPE_Stream;  // taken as passed
  host.pUnk = &unknown_;
  unknown_.AddRef();
  ASSERT_EQ(f_->put_MediaType(&host), S_OK);
  EXPECT_EQ(unknown_.count(), 2) << "the stored copy holds its own reference";

  AM_MEDIA_TYPE got{};
  ASSERT_EQ(f_->get_MediaType(&got), S_OK);
  std::vector<BYTE> expected(host.pbFormat, host.pbFormat + host.cbFormat);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(expected.data());
  info->rcSource = {0, 0, 4, 4};
  info->rcTarget = {0, 0, 4, 4};
  info->bmiHeader.biWidth = 4;
  info->bmiHeader.biHeight = 4;
  info->bmiHeader.biSizeImage = 48;
  EXPECT_EQ(got.majortype, MEDIATYPE_Stream);
  EXPECT_EQ(got.subtype, MEDIASUBTYPE_RGB24);
  EXPECT_EQ(got.lSampleSize, 48u);
  EXPECT_EQ(got.pUnk, &unknown_);
  EXPECT_EQ(std::vector<BYTE>(got.pbFormat, got.pbFormat + got.cbFormat), expected);
  FreeMediaType(got);
  EXPECT_EQ(unknown_.count(), 2);

  // The stored type is what the output pin offers from now on.
  CMediaType offered;
  ASSERT_EQ(f_->GetMediaType(0, &offered), S_OK);
  EXPECT_EQ(std::vector<BYTE>(offered.pbFormat, offered.pbFormat + offered.cbFormat), expected);
  ExpectNextFrame(kProbe, true);
}

TEST_F(Control, GetMediaTypeHandsOutACopyTheCallerOwns) {
  CMediaType host = VideoInfoType(MEDIASUBTYPE_RGB32, 640, 480);
  host.pUnk = &unknown_;
  unknown_.AddRef();
  ASSERT_EQ(f_->put_MediaType(&host), S_OK);
  const LONG held = unknown_.count();

  AM_MEDIA_TYPE first{};
  AM_MEDIA_TYPE second{};
  ASSERT_EQ(f_->get_MediaType(&first), S_OK);
  ASSERT_EQ(f_->get_MediaType(&second), S_OK);
  ASSERT_NE(first.pbFormat, nullptr);
  EXPECT_NE(first.pbFormat, second.pbFormat);
  EXPECT_NE(first.pbFormat, host.pbFormat);
  EXPECT_EQ(unknown_.count(), held + 2) << "each copy holds a reference on pUnk";
  const TypeRecord copy = RecordOf(first);
  EXPECT_EQ(RecordOf(second), copy);

  // A caller that scribbles over and frees its copy leaves the filter alone.
  std::memset(first.pbFormat, 0xAB, first.cbFormat);
  FreeMediaType(first);
  FreeMediaType(second);
  EXPECT_EQ(unknown_.count(), held);
  AM_MEDIA_TYPE third{};
  ASSERT_EQ(f_->get_MediaType(&third), S_OK);
  EXPECT_EQ(RecordOf(third), copy);
  FreeMediaType(third);
}

TEST_F(Control, MediaTypeWithoutVideoBlockIsStoredAsPassed) {
  CMediaType host(&MEDIATYPE_Audio);
  ASSERT_EQ(f_->put_MediaType(&host), S_OK);
  ASSERT_EQ(f_->put_Size(100, 50, RESIZEF_STRETCH), S_OK);
  const FilterSnapshot s = f_.Snapshot();
  EXPECT_EQ(s.outputType, RecordOf(host));
  EXPECT_EQ(s.height, 100);
  EXPECT_EQ(s.width, 50);
}

}  // namespace
}  // namespace corvantis::testing
