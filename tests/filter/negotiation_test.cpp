// Media type negotiation: the input types taken, the one output type
// offered with the output size written in, the output types accepted with
// the stride and orientation they set, and the buffer request.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <dvdmedia.h>

#include <climits>
#include <cstring>

#include "filter/scale_filter.h"
#include "tests/filter/fake_allocator.h"
#include "tests/filter/scale_filter_harness.h"
#include "tests/filter/com_scope.h"
#include "tests/filter/refusing_malloc_spy.h"
#include "tests/support/com_test.h"

namespace corvantis::testing {
namespace {

// 8 x 4 RGB24 letterboxed into 4 x 4: the picture fills rows 1 and 2, and
// rows 0 and 3 are cleared only when a frame prepares. So the next frame
// shows whether anything asked for a preparation.
const FrameSetup kProbe = {3, 8, 4, 4, 4, 4, false, RESIZEF_PRESERVEASPECTRATIO, 10};

// Holds a filter that can be brought to a known streaming state. A test calls StartProbe, takes a
// Snapshot, makes the call that should be refused, and then lets ExpectProbeUnchanged look for
// traces of it. Tests that need no stream use the same harness directly.
class Negotiation : public ::testing::Test {
 protected:
  void StartProbe() {
    ASSERT_TRUE(f_.Stream(kProbe));
    const std::vector<BYTE> input = PatternFrame(InputBytesOf(kProbe), 1);
    // The first frame after streaming starts has to prepare, hence the true. That uses up the
    // pending preparation, so a later frame prepares again only if something asked for it.
    ASSERT_EQ(f_.RunFrame(input, 0xC3), CoreFrame(kProbe, input, true, 0xC3));
  }

  // Every value as StartProbe left it: what the host reads, the stride the
  // buffer request shows, and a next frame that does not prepare.
  void ExpectProbeUnchanged(const FilterSnapshot& before) {
    EXPECT_EQ(f_.Snapshot(), before);
    FakeAllocator allocator;
    ALLOCATOR_PROPERTIES request = {};
    // The stride is not among the values compared above, so it is read through the request. With 4
    // pixels of 3 bytes the stride is 12, and 4 rows make 48 bytes. A refused type that still
    // changed the stride would give another size.
    EXPECT_EQ(f_->DecideBufferSize(&allocator, &request), S_OK);
    ASSERT_EQ(allocator.requests.size(), 1u);
    EXPECT_EQ(allocator.requests[0].cbBuffer, OutputBytesOf(kProbe));
    const std::vector<BYTE> input = PatternFrame(InputBytesOf(kProbe), 2);
    // The false expects no preparation, so border rows 0 and 3 keep what the output buffer held
    // before the frame. If the refused call had asked for a preparation, those rows would be
    // cleared and the comparison would fail.
    EXPECT_EQ(f_.RunFrame(input, 0x5A), CoreFrame(kProbe, input, false, 0x5A));
  }

  // Declared before the harness, so COM is set up before the filter exists and is still there
  // while the filter is being destroyed.
  ComScope com_;
  ScaleFilterHarness f_;
};

// The input block with what UpdateOutputType writes for a width x height
// output of `imageSize` bytes.
std::vector<BYTE> ExpectedOutputBlock(const CMediaType& input, LONG width, LONG height,
                                      DWORD imageSize) {
  // Starting from a full copy means that each byte not written below, including any past the
  // header, must come through unchanged. The input needs a block of at least
  // sizeof(VIDEOINFOHEADER) bytes.
  std::vector<BYTE> block(input.pbFormat, input.pbFormat + input.cbFormat);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block.data());
  info->rcSource = {0, 0, width, height};
  info->rcTarget = {0, 0, width, height};
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biSizeImage = imageSize;
  return block;
}

struct OutputSizeCase {
  const char* name;
  int outWidth;
  // Kept apart from the request below because the size declared in the type and the size asked of
  // the allocator follow different row lengths when the width is not a multiple of 4.
  DWORD imageSize;  // biSizeImage and lSampleSize
  LONG request;     // the buffer DecideBufferSize asks for
};

// At 300 pixels both sizes are 300 x 3 x 200 = 180000. At 301 the declared size uses 304 pixels,
// 304 x 3 x 200 = 182400, while the request uses the packed row, 903 x 200 = 180600.
const OutputSizeCase kOutputSizes[] = {
    {"Default300", 300, 180000, 180000},
    // Declared with rows rounded up to 304 pixels, written packed at 903.
    {"Odd301", 301, 182400, 180600},
};

class StoredOutputType : public ComTest, public ::testing::WithParamInterface<OutputSizeCase> {};

TEST_P(StoredOutputType, IsTheInputTypeWithTheOutputSizeWrittenIn) {
  const OutputSizeCase c = GetParam();
  ScaleFilterHarness f;
  // The height comes first in this call. The size is set before the input is connected, so the
  // stored type is built with it.
  ASSERT_EQ(f->put_Size(200, c.outWidth, RESIZEF_CROP), S_OK);
  const CMediaType input = VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240);
  ASSERT_EQ(f.ConnectInput(input), S_OK);

  int inHeight = 0, inWidth = 0;
  EXPECT_EQ(f->get_InputSize(&inHeight, &inWidth), S_OK);
  EXPECT_EQ(inHeight, 240);
  EXPECT_EQ(inWidth, 320);

  AM_MEDIA_TYPE stored{};
  ASSERT_EQ(f->get_MediaType(&stored), S_OK);
  EXPECT_EQ(stored.majortype, MEDIATYPE_Video);
  EXPECT_EQ(stored.subtype, MEDIASUBTYPE_RGB24);
  EXPECT_EQ(stored.formattype, FORMAT_VideoInfo);
  EXPECT_EQ(stored.bFixedSizeSamples, input.bFixedSizeSamples);
  EXPECT_EQ(stored.bTemporalCompression, input.bTemporalCompression);
  EXPECT_EQ(stored.lSampleSize, c.imageSize);
  ASSERT_EQ(stored.cbFormat, input.cbFormat);
  const std::vector<BYTE> block(stored.pbFormat, stored.pbFormat + stored.cbFormat);
  EXPECT_EQ(block, ExpectedOutputBlock(input, c.outWidth, 200, c.imageSize));

  // The request is computed from the stride of the accepted output type, so this call has to come
  // before DecideBufferSize. For 301 pixels the stride is 903, although the type passed here
  // declares the larger image size.
  ASSERT_EQ(f->CheckTransform(&input, static_cast<CMediaType*>(&stored)), S_OK);
  FakeAllocator allocator;
  ALLOCATOR_PROPERTIES request = {};
  EXPECT_EQ(f->DecideBufferSize(&allocator, &request), S_OK);
  ASSERT_EQ(allocator.requests.size(), 1u);
  EXPECT_EQ(allocator.requests[0].cBuffers, 1);
  EXPECT_EQ(allocator.requests[0].cbBuffer, c.request);
  // A plain AM_MEDIA_TYPE has no destructor, so the format block handed out by get_MediaType is
  // freed by hand.
  FreeMediaType(stored);
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Sizes, StoredOutputType, ::testing::ValuesIn(kOutputSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- CheckInputType ----------------------------------------------------

struct InputCase {
  const char* name;
  // A function and not a finished type, so the format block is allocated when the case runs and
  // not while the static table is set up. Lambdas without captures convert to it.
  CMediaType (*make)();
  HRESULT expected;
};

CMediaType ShortBlock() {
  CMediaType t = VideoInfoType(MEDIASUBTYPE_RGB24, 8, 4);
  CMediaType shortened = t;
  // One byte less than the header, 87 instead of 88, is the nearest length that must be refused.
  // The bytes are taken from the separate type t because SetFormat replaces the block of the type
  // it is called on.
  shortened.SetFormat(t.pbFormat, sizeof(VIDEOINFOHEADER) - 1);
  return shortened;
}

CMediaType WithHeader(const GUID& subtype, LONG width, LONG height, WORD bits = 0) {
  return VideoInfoType(subtype, width, height, bits);
}

// The accepted cases come first, then the refused ones. The size limit is that of a signed 32-bit
// number: 16384 x 4 x 32767 is 2147418112, just under 2147483647, and one more row passes it. The
// last two refused cases reach the limit through the width alone and through the height alone.
const InputCase kInputCases[] = {
    {"Rgb24", [] { return WithHeader(MEDIASUBTYPE_RGB24, 320, 240); }, S_OK},
    {"Rgb32", [] { return WithHeader(MEDIASUBTYPE_RGB32, 320, 240); }, S_OK},
    {"NotVideoMajorType",
     [] {
       CMediaType t = WithHeader(MEDIASUBTYPE_RGB24, 320, 240);
       // The major type takes no part in the decision: a type marked as audio is accepted as long
       // as its subtype and format block fit.
       t.SetType(&MEDIATYPE_Audio);
       return t;
     },
     S_OK},
    {"BitCountOtherThanSubtype", [] { return WithHeader(MEDIASUBTYPE_RGB24, 320, 240, 32); }, S_OK},
    {"BlockLongerThanHeader",
     [] {
       CMediaType t = WithHeader(MEDIASUBTYPE_RGB32, 16, 8);
       // Makes the block 100 bytes long. The test checks that the stored type keeps this length
       // and is not cut back to the 88 bytes of the header.
       t.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) + 12);
       return t;
     },
     S_OK},
    // The largest frame whose byte count fits 32 bits: 65536 x 32767 bytes.
    {"LargestFrame", [] { return WithHeader(MEDIASUBTYPE_RGB32, 16384, 32767); }, S_OK},

    {"VideoInfo2", [] { return VideoInfo2Type(MEDIASUBTYPE_RGB24, 320, 240); }, VFW_E_INVALID_MEDIA_TYPE},
    {"Argb32", [] { return WithHeader(MEDIASUBTYPE_ARGB32, 320, 240); }, VFW_E_INVALID_MEDIA_TYPE},
    {"Rgb565", [] { return WithHeader(MEDIASUBTYPE_RGB565, 320, 240, 16); }, VFW_E_INVALID_MEDIA_TYPE},
    {"TopDown", [] { return WithHeader(MEDIASUBTYPE_RGB24, 320, -240); }, VFW_E_INVALID_MEDIA_TYPE},
    {"ZeroHeight", [] { return WithHeader(MEDIASUBTYPE_RGB24, 320, 0); }, VFW_E_INVALID_MEDIA_TYPE},
    {"ZeroWidth", [] { return WithHeader(MEDIASUBTYPE_RGB24, 0, 240); }, VFW_E_INVALID_MEDIA_TYPE},
    {"NegativeWidth", [] { return WithHeader(MEDIASUBTYPE_RGB24, -320, 240); }, VFW_E_INVALID_MEDIA_TYPE},
    {"NoBlock",
     [] {
       CMediaType t = WithHeader(MEDIASUBTYPE_RGB24, 320, 240);
       // The format type still says FORMAT_VideoInfo, so the refusal can come only from the
       // missing block.
       t.ResetFormatBuffer();
       return t;
     },
     VFW_E_INVALID_MEDIA_TYPE},
    {"ShortBlock", ShortBlock, VFW_E_INVALID_MEDIA_TYPE},
    {"WaveFormat",
     [] {
       CMediaType t = WithHeader(MEDIASUBTYPE_RGB24, 320, 240);
       // The block stays a valid video header and the format type alone is changed, so a check of
       // the length or the header fields would not catch it.
       t.SetFormatType(&FORMAT_WaveFormatEx);
       return t;
     },
     VFW_E_INVALID_MEDIA_TYPE},
    {"NoFormatType",
     [] {
       CMediaType t = WithHeader(MEDIASUBTYPE_RGB24, 320, 240);
       t.SetFormatType(&GUID_NULL);
       return t;
     },
     VFW_E_INVALID_MEDIA_TYPE},
    // One row more than LargestFrame: 2^31 bytes.
    {"FrameOverflows32Bits", [] { return WithHeader(MEDIASUBTYPE_RGB32, 16384, 32768); }, VFW_E_INVALID_MEDIA_TYPE},
    {"RowOverflows32Bits", [] { return WithHeader(MEDIASUBTYPE_RGB24, INT_MAX, 1); }, VFW_E_INVALID_MEDIA_TYPE},
    {"TallestOverflows32Bits", [] { return WithHeader(MEDIASUBTYPE_RGB24, 1, INT_MAX); }, VFW_E_INVALID_MEDIA_TYPE},
};

class InputType : public Negotiation, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputType, IsAcceptedOrRefusedWithNothingChanged) {
  const InputCase c = GetParam();
  StartProbe();
  const FilterSnapshot before = f_.Snapshot();
  const CMediaType type = c.make();
  const HRESULT hr = f_->CheckInputType(&type);
  EXPECT_EQ(hr, c.expected) << std::hex << hr;
  // A refused type may have a short block or none, so this branch must return before the header is
  // read below.
  if (c.expected != S_OK) {
    ExpectProbeUnchanged(before);
    return;
  }
  // Accepted: the input size and a stored type made from this one.
  const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  const FilterSnapshot after = f_.Snapshot();
  EXPECT_EQ(after.inHeight, header.biHeight);
  EXPECT_EQ(after.inWidth, header.biWidth);
  EXPECT_EQ(after.outputType.majortype, type.majortype);
  EXPECT_EQ(after.outputType.subtype, type.subtype);
  ASSERT_EQ(after.outputType.format.size(), type.cbFormat);
  const VIDEOINFOHEADER info = VideoInfoOfRecord(after.outputType);
  // The output size is still the probe's 4 x 4, whatever the input size is: a new input type does
  // not reset it.
  EXPECT_EQ(info.bmiHeader.biWidth, kProbe.outWidth);
  EXPECT_EQ(info.bmiHeader.biHeight, kProbe.outHeight);
  // The bit count is carried over from the type and not derived from the subtype. The RGB24 case
  // with 32 bits must still show 32.
  EXPECT_EQ(info.bmiHeader.biBitCount, header.biBitCount);
}

INSTANTIATE_TEST_SUITE_P(Types, InputType, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A CMediaType whose format fields point at a block it does not own, for
// records that no honest copy would produce. The fields are taken back
// before the type frees them.
class BorrowedFormat {
 public:
  BorrowedFormat(const CMediaType& like, BYTE* block, ULONG claimedLength) : type_(like) {
    // Frees the block that came with the copy of `like`. Overwriting pbFormat first would lose the
    // pointer to it.
    type_.ResetFormatBuffer();
    type_.pbFormat = block;
    type_.cbFormat = claimedLength;
  }
  ~BorrowedFormat() {
    // This body runs before type_ is destroyed, so the destructor of CMediaType finds no block to
    // free. Without it, the borrowed memory would be freed as if type_ owned it.
    type_.pbFormat = nullptr;
    type_.cbFormat = 0;
  }
  // Handed out as a pointer because copying the type would read as many bytes as cbFormat claims,
  // which the block may not have.
  const CMediaType* get() const { return &type_; }

 private:
  CMediaType type_;
};

TEST_F(Negotiation, InputTypeClaimingABlockItLacksIsRefused) {
  StartProbe();
  const FilterSnapshot before = f_.Snapshot();
  // The length alone looks right here, so the null pointer has to be noticed separately before the
  // header is read.
  const BorrowedFormat type(VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240), nullptr,
                            sizeof(VIDEOINFOHEADER));
  EXPECT_EQ(f_->CheckInputType(type.get()), VFW_E_INVALID_MEDIA_TYPE);
  ExpectProbeUnchanged(before);
}

TEST_F(Negotiation, InputTypeThatCannotBeCopiedGivesOutOfMemory) {
  StartProbe();
  const FilterSnapshot before = f_.Snapshot();
  // A real header, but a block length no 32-bit process can be given. A
  // 64-bit one may be, so COM's allocator is made to refuse it in both.
  CMediaType like = VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240);
  // The pointer leads to a real header, so the checks of its fields pass and the failure comes
  // from the copy. The block belongs to `like`, which is declared first and so outlives this
  // object.
  const BorrowedFormat type(like, like.pbFormat, 0xFFFFFFF0u);
  {
    // The scope ends the refusal before ExpectProbeUnchanged runs, so the allocations of the next
    // frame are not affected.
    AllocationRefusal refuse(0xFFFFFFF0u);
    ASSERT_TRUE(refuse.Registered());
    EXPECT_EQ(f_->CheckInputType(type.get()), E_OUTOFMEMORY);
    // One refused allocation shows that the error came from the attempt to copy and not from an
    // earlier check of the length.
    EXPECT_EQ(refuse.Refused(), 1);
  }
  ExpectProbeUnchanged(before);
}

TEST_F(Negotiation, LastAcceptedInputTypeWins) {
  ScaleFilterHarness& f = f_;
  const CMediaType first = VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240);
  const CMediaType second = VideoInfoType(MEDIASUBTYPE_RGB32, 64, 48);
  ASSERT_EQ(f->CheckInputType(&first), S_OK);
  ASSERT_EQ(f->CheckInputType(&second), S_OK);
  const FilterSnapshot s = f.Snapshot();
  EXPECT_EQ(s.inWidth, 64);
  EXPECT_EQ(s.inHeight, 48);
  EXPECT_EQ(s.outputType.subtype, MEDIASUBTYPE_RGB32);
  // The default output of 300 x 200 at the second type's 4 bytes per pixel, 240000. Neither the
  // first type's 3 bytes nor the 64 x 48 input size has a part in it.
  EXPECT_EQ(s.outputType.sampleSize, 4u * 200 * 300);
}

// ---- CheckTransform ----------------------------------------------------

enum class Block { kVideoInfo, kVideoInfo2, kNone, kShort, kWave };

struct TransformCase {
  const char* name;
  const GUID* inSubtype;
  const GUID* outSubtype;
  Block block;
  // The row length in pixels, which may be larger than the picture's 300. What is left over is
  // padding at the end of the row.
  LONG outBiWidth;
  // The sign gives the orientation, negative being top-down. The absolute value has to equal the
  // output height of 200.
  LONG outBiHeight;
  HRESULT expected;
  LONG stride;  // when accepted
};

// The stride is the width times the bytes per pixel with no rounding: 320 x 4 = 1280 and 301 x 3 =
// 903. The upper limit is again the signed 32-bit frame size: 10737416 x 200 = 2147483200 fits,
// while one pixel more gives 10737420 x 200 = 2147484000. Input and output subtypes must be equal,
// and ARGB32 is accepted here although CheckInputType refuses it.
const TransformCase kTransformCases[] = {
    {"Rgb24", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kVideoInfo, 300, 200, S_OK, 900},
    {"Rgb32TopDownWider", &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB32, Block::kVideoInfo, 320, -200, S_OK, 1280},
    {"Argb32", &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_ARGB32, Block::kVideoInfo, 300, 200, S_OK, 1200},
    {"VideoInfo2Output", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kVideoInfo2, 300, 200, S_OK, 900},
    {"OtherWidth", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kVideoInfo, 301, -200, S_OK, 903},
    // The widest row whose frame still fits 32 bits at the height of 200.
    {"WidestFrame", &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB32, Block::kVideoInfo, 2684354, 200, S_OK, 10737416},

    {"Rgb24ToRgb32", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, Block::kVideoInfo, 300, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"Rgb32ToArgb32", &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_ARGB32, Block::kVideoInfo, 300, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"Rgb565", &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB565, Block::kVideoInfo, 300, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"InputRgb565", &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB24, Block::kVideoInfo, 300, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"ShorterHeight", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kVideoInfo, 300, 199, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"TallerTopDown", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kVideoInfo, 300, -201, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"ZeroHeight", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kVideoInfo, 300, 0, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"NoBlock", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kNone, 300, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"ShortBlock", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kShort, 300, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"WaveFormat", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kWave, 300, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"ZeroWidth", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kVideoInfo, 0, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"NegativeWidth", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB24, Block::kVideoInfo, -300, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"FrameOverflows32Bits", &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB32, Block::kVideoInfo, 2684355, 200, VFW_E_INVALID_MEDIA_TYPE, 0},
};

CMediaType OutputTypeOf(const TransformCase& c) {
  CMediaType t = c.block == Block::kVideoInfo2 ? VideoInfo2Type(*c.outSubtype, c.outBiWidth, c.outBiHeight)
                                               : VideoInfoType(*c.outSubtype, c.outBiWidth, c.outBiHeight);
  // The type is first built complete and then damaged in one respect, so a refusal can be put down
  // to that one change.
  if (c.block == Block::kNone) t.ResetFormatBuffer();
  if (c.block == Block::kShort) t.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) - 4);
  if (c.block == Block::kWave) t.SetFormatType(&FORMAT_WaveFormatEx);
  return t;
}

class OutputType : public ComTest, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(OutputType, IsAcceptedWithItsStrideOrRefusedWithNothingChanged) {
  const TransformCase c = GetParam();
  ScaleFilterHarness f;
  // RGB24 and RGB32 connect; the other subtypes reach CheckTransform only
  // as the type a caller passes.
  const bool rgb24 = *c.inSubtype == MEDIASUBTYPE_RGB24;
  const CMediaType connected = VideoInfoType(rgb24 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32, 320, 240);
  ASSERT_EQ(f.ConnectInput(connected), S_OK);
  // A first accepted output type gives a stride to compare with.
  const CMediaType first = VideoInfoType(*connected.Subtype(), 310, 200);
  // The width of 310 occurs in no case of the table. It gives strides of 930 or 1240, so a stride
  // left over from here cannot be taken for the one a case expects.
  ASSERT_EQ(f->CheckTransform(&connected, &first), S_OK);
  const FilterSnapshot before = f.Snapshot();

  // This is the caller's type and not the connected one: for RGB565 and ARGB32 the filter is
  // connected with RGB32 while the call names the other subtype.
  CMediaType in = VideoInfoType(*c.inSubtype, 320, 240);
  const CMediaType out = OutputTypeOf(c);
  const HRESULT hr = f->CheckTransform(&in, &out);
  EXPECT_EQ(hr, c.expected) << std::hex << hr;
  EXPECT_EQ(f.Snapshot(), before) << "CheckTransform changes no value the host reads";

  FakeAllocator allocator;
  ALLOCATOR_PROPERTIES request = {};
  EXPECT_EQ(f->DecideBufferSize(&allocator, &request), S_OK);
  ASSERT_EQ(allocator.requests.size(), 1u);
  const LONG firstStride = (rgb24 ? 3 : 4) * 310;
  // A refused type must leave the first stride in force, so the request is 930 x 200 = 186000 for
  // RGB24 and 1240 x 200 = 248000 otherwise. An accepted one replaces it, for example 1280 x 200 =
  // 256000.
  EXPECT_EQ(allocator.requests[0].cbBuffer, (c.expected == S_OK ? c.stride : firstStride) * 200);
}

INSTANTIATE_TEST_SUITE_P(Types, OutputType, ::testing::ValuesIn(kTransformCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Negotiation, OutputTypeRefusalLeavesTheNextFrameAlone) {
  StartProbe();
  const FilterSnapshot before = f_.Snapshot();
  const CMediaType in = f_.InputType();
  // Top-down and wider, but one row short: it must not flip or re-pitch.
  const CMediaType out = VideoInfoType(MEDIASUBTYPE_RGB24, 6, -3);
  EXPECT_EQ(f_->CheckTransform(&in, &out), VFW_E_INVALID_MEDIA_TYPE);
  ExpectProbeUnchanged(before);
}

TEST_F(Negotiation, TopDownWiderOutputTypeFlipsAndPitchesTheFrame) {
  // RGB32 6 x 4 into 4 x 4 stretched, offered 6 pixels wide and top-down.
  const FrameSetup setup = {4, 6, 4, 4, 4, 6, true, RESIZEF_STRETCH, 10};
  ASSERT_TRUE(f_.Stream(setup));
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 3);
  const std::vector<BYTE> frame = f_.RunFrame(input, 0xEE);
  // This compares the filter with the test's own model of a frame. The checks below do without
  // CoreFrame, so a mistake shared by both would still show.
  EXPECT_EQ(frame, CoreFrame(setup, input, true, 0xEE));
  // By hand: output row 0 is the last input row (top-down), the first four
  // pixels scaled 6 -> 4 (columns 0, 1, 3, 4), the two pixels of padding
  // cleared.
  const int inStride = 24, outStride = 24;
  for (int x = 0; x < 4; ++x) {
    // Integer division rounds down, so x = 1 gives 6 / 4 = 1 and x = 3 gives 18 / 4 = 4. Columns 2
    // and 5 are skipped.
    const int source = (x * 6) / 4;
    for (int b = 0; b < 4; ++b) {
      // The input is stored bottom-up, so its last stored row, at byte 3 x 24 = 72, is the top of
      // the picture. A top-down output stores that row first.
      EXPECT_EQ(frame[x * 4 + b], input[3 * inStride + source * 4 + b]) << "pixel " << x;
    }
  }
  // The four pixels take bytes 0 to 15 of a 24-byte row, which leaves bytes 16 to 23 as padding.
  for (int b = 16; b < outStride; ++b) EXPECT_EQ(frame[b], 0) << "byte " << b;
}

// ---- GetMediaType ------------------------------------------------------

TEST_F(Negotiation, GetMediaTypeNeedsAConnectedInput) {
  CMediaType type;
  // With an input connected, these three positions give three different answers. Here they must
  // all give the same one, so the connection has to be checked before the position.
  for (int position : {-1, 0, 1}) {
    EXPECT_EQ(f_->GetMediaType(position, &type), VFW_E_NOT_CONNECTED) << position;
  }
  ASSERT_NE(f_->GetPin(0), nullptr);  // pins made, input still unconnected
  for (int position : {-1, 0, 1}) {
    EXPECT_EQ(f_->GetMediaType(position, &type), VFW_E_NOT_CONNECTED) << position;
  }
  // None of the six failed calls may have written to the caller's type.
  EXPECT_EQ(RecordOf(type), RecordOf(CMediaType()));
}

TEST_F(Negotiation, GetMediaTypeOffersTheStoredTypeOnly) {
  ASSERT_EQ(f_.ConnectInput(VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240)), S_OK);
  CMediaType offered;
  ASSERT_EQ(f_->GetMediaType(0, &offered), S_OK);
  EXPECT_EQ(RecordOf(offered), f_.Snapshot().outputType);

  const CMediaType sentinel = VideoInfoType(MEDIASUBTYPE_RGB32, 7, 7);
  for (int position : {1, 2, INT_MAX}) {
    // A fresh copy for each position, so that a change made by one call cannot hide in the next
    // comparison.
    CMediaType type = sentinel;
    // This is a success code, so a caller that tests only for failure would take the type as
    // filled in. It marks the end of the list, whereas a negative position below is an error.
    EXPECT_EQ(f_->GetMediaType(position, &type), VFW_S_NO_MORE_ITEMS) << position;
    EXPECT_EQ(RecordOf(type), RecordOf(sentinel)) << position;
  }
  for (int position : {-1, INT_MIN}) {
    CMediaType type = sentinel;
    EXPECT_EQ(f_->GetMediaType(position, &type), E_INVALIDARG) << position;
    EXPECT_EQ(RecordOf(type), RecordOf(sentinel)) << position;
  }
}

// ---- DecideBufferSize --------------------------------------------------

TEST_F(Negotiation, DecideBufferSizeNeedsAConnectedInput) {
  FakeAllocator allocator;
  ALLOCATOR_PROPERTIES request = {};
  EXPECT_EQ(f_->DecideBufferSize(&allocator, &request), VFW_E_NOT_CONNECTED);
  ASSERT_NE(f_->GetPin(0), nullptr);
  EXPECT_EQ(f_->DecideBufferSize(&allocator, &request), VFW_E_NOT_CONNECTED);
  // The connection is checked before the allocator is asked for anything.
  EXPECT_TRUE(allocator.requests.empty());
}

struct GrantCase {
  const char* name;
  HRESULT setResult;
  // A difference from what the filter asked for, not an absolute number: -1 against a request for
  // one buffer grants none.
  LONG extraBuffers;
  LONG extraBytes;
  HRESULT expected;
};

// A successful result from the allocator is not enough, since what it grants may differ from the
// request of one buffer of 180000 bytes. More is accepted, while 179999 bytes or no buffer gives
// E_FAIL. An error from the allocator is passed on as it is.
const GrantCase kGrants[] = {
    {"Exact", S_OK, 0, 0, S_OK},
    {"TwoBuffers", S_OK, 1, 0, S_OK},
    {"LargerBuffer", S_OK, 0, 4096, S_OK},
    {"OneByteShort", S_OK, 0, -1, E_FAIL},
    {"NoBuffer", S_OK, -1, 0, E_FAIL},
    {"Committed", VFW_E_ALREADY_COMMITTED, 0, 0, VFW_E_ALREADY_COMMITTED},
    {"NoMemory", E_OUTOFMEMORY, 0, 0, E_OUTOFMEMORY},
};

class BufferGrant : public ComTest, public ::testing::WithParamInterface<GrantCase> {};

TEST_P(BufferGrant, IsCheckedAgainstTheRequest) {
  const GrantCase c = GetParam();
  ScaleFilterHarness f;
  const CMediaType in = VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240);
  ASSERT_EQ(f.ConnectInput(in), S_OK);
  const CMediaType out = VideoInfoType(MEDIASUBTYPE_RGB24, 300, 200);
  // Sets the stride to 900, from which the request of 900 x 200 = 180000 bytes follows.
  ASSERT_EQ(f->CheckTransform(&in, &out), S_OK);

  FakeAllocator allocator;
  allocator.result = c.setResult;
  allocator.extraBuffers = c.extraBuffers;
  allocator.extraBytes = c.extraBytes;
  // The downstream's requirements: the count and size are ours to set,
  // alignment and prefix are passed on.
  ALLOCATOR_PROPERTIES request = {5, 7, 16, 8};
  // The members are in the order count, size, alignment and prefix. The 5 and 7 must be replaced
  // by 1 and 180000, while 16 and 8 have to reach the allocator unchanged.
  EXPECT_EQ(f->DecideBufferSize(&allocator, &request), c.expected);
  // One request is made in the failing cases too: a refusal or a short grant is not followed by
  // another try.
  ASSERT_EQ(allocator.requests.size(), 1u);
  const ALLOCATOR_PROPERTIES asked = allocator.requests[0];
  EXPECT_EQ(asked.cBuffers, 1);
  EXPECT_EQ(asked.cbBuffer, 180000);
  EXPECT_EQ(asked.cbAlign, 16);
  EXPECT_EQ(asked.cbPrefix, 8);
  EXPECT_EQ(allocator.References(), 0) << "no reference kept on the allocator";
}

INSTANTIATE_TEST_SUITE_P(Grants, BufferGrant, ::testing::ValuesIn(kGrants),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- UpdateOutputType with a VIDEOINFOHEADER2 type ----------------------

TEST_F(Negotiation, VideoInfo2OutputTypeLosesInterlaceAspectAndControlFlags) {
  const CMediaType host = VideoInfo2Type(MEDIASUBTYPE_RGB32, 640, 480);
  // CheckInputType refuses this format type, so put_MediaType is the way to get such a block into
  // the filter.
  ASSERT_EQ(f_->put_MediaType(&host), S_OK);
  AM_MEDIA_TYPE stored{};
  ASSERT_EQ(f_->get_MediaType(&stored), S_OK);
  ASSERT_EQ(stored.formattype, FORMAT_VideoInfo2);
  ASSERT_EQ(stored.cbFormat, host.cbFormat);

  std::vector<BYTE> expected(host.pbFormat, host.pbFormat + host.cbFormat);
  // The bitmap header lies further back in this structure than in VIDEOINFOHEADER, so the format
  // type has to decide which layout the size is written through.
  auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(expected.data());
  info->rcSource = {0, 0, 300, 200};
  info->rcTarget = {0, 0, 300, 200};
  // The four fields set to zero here are the ones the filter clears. The copy protection flags and
  // the reserved field are left out on purpose of this list, so the comparison requires them to
  // keep the host's values.
  info->dwInterlaceFlags = 0;
  info->dwPictAspectRatioX = 0;
  info->dwPictAspectRatioY = 0;
  info->dwControlFlags = 0;
  info->bmiHeader.biWidth = 300;
  info->bmiHeader.biHeight = 200;
  // 300 x 200 pixels of 4 bytes. The host's own 640 x 480 no longer counts, and lSampleSize has to
  // agree with this value.
  info->bmiHeader.biSizeImage = 240000;
  EXPECT_EQ(std::vector<BYTE>(stored.pbFormat, stored.pbFormat + stored.cbFormat), expected);
  EXPECT_EQ(stored.lSampleSize, 240000u);
  FreeMediaType(stored);
}

}  // namespace
}  // namespace corvantis::testing
