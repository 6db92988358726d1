// Hand-checked hostile types, each in a guarded format block of exactly
// cbFormat bytes in both guard modes: the HRESULT each entry point must
// give, what an acceptance records, and that a refusal leaves what the
// host reads back as it was. The fuzz's model is checked against the same
// table, so the fuzz and the hand-worked answers cannot drift apart.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filter/scale_filter.h"
#include "framework/com_ptr.h"
#include "framework/media_type.h"
#include "framework/transform_input_pin.h"
#include "tests/filter/com_scope.h"
#include "tests/filter/test_media_types.h"
#include "tests/hardening/fuzz/borrowed_media_type.h"
#include "tests/hardening/fuzz/filter_model.h"
#include "tests/hardening/fuzz/stub_output_pin.h"
#include "tests/hardening/guarded/guard_mode_param.h"
#include "tests/hardening/guarded/guarded_allocator.h"
#include "tests/hardening/guarded/guarded_media_type.h"

namespace corvantis::testing {
namespace {

constexpr LONG kNoBlock = -1;  // pbFormat null, cbFormat the header's size
constexpr LONG kHeaderBytes = -2;  // exactly the header the format type promises

struct TypeShape {
  const GUID* major;
  const GUID* subtype;
  const GUID* format;
  LONG blockBytes;  // kHeaderBytes, kNoBlock, or a length
  LONG width, height;
  WORD bitCount;
};

void Build(GuardedMediaType& type, const TypeShape& s) {
  AM_MEDIA_TYPE fields{};
  fields.majortype = *s.major;
  fields.subtype = *s.subtype;
  fields.formattype = *s.format;
  fields.bFixedSizeSamples = TRUE;
  const bool v2 = *s.format == FORMAT_VideoInfo2;
  const size_t header = v2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
  // cbFormat still claims a full header here, so a check of the length alone would let the type
  // through to a null pointer.
  if (s.blockBytes == kNoBlock) {
    type.AssignWithoutBlock(fields, static_cast<ULONG>(header));
    return;
  }
  // The block is built long enough for either header and only then cut to the length asked for, so
  // a short case never writes past the vector. A length of 87 fills 112 bytes, puts the 40-byte
  // bitmap header at offset 48 and hands on the first 87, which cuts off the header's last byte.
  const size_t length = s.blockBytes == kHeaderBytes ? header : static_cast<size_t>(s.blockBytes);
  std::vector<BYTE> block(std::max(length, sizeof(VIDEOINFOHEADER2)), 0x5C);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = s.width;
  h.biHeight = s.height;
  h.biPlanes = 1;
  h.biBitCount = s.bitCount;
  h.biCompression = BI_RGB;
  std::memcpy(block.data() + (v2 ? offsetof(VIDEOINFOHEADER2, bmiHeader) : offsetof(VIDEOINFOHEADER, bmiHeader)),
              &h, sizeof h);
  type.Assign(fields, block.data(), static_cast<ULONG>(length));
}

const GUID* const kVideo = &MEDIATYPE_Video;
const GUID* const kRgb24 = &MEDIASUBTYPE_RGB24;
const GUID* const kRgb32 = &MEDIASUBTYPE_RGB32;
const GUID* const kInfo = &FORMAT_VideoInfo;
const GUID* const kInfo2 = &FORMAT_VideoInfo2;

struct InputCase {
  const char* name;
  TypeShape type;
  HRESULT expected;
};

// The first entry must stay a type that is accepted, as ConnectPlain connects with it. Input rows
// are padded to four bytes and the frame has to fit a signed 32-bit size: 46340 x 46340 is
// 2147395600 and passes, 46344 x 46341 is 2147627304 and does not. One 32-bit pixel in each of
// 536870911 rows makes 2147483644 bytes, three below the limit.
const InputCase kInputCases[] = {
    {"Plain", {kVideo, kRgb24, kInfo, kHeaderBytes, 8, 4, 24}, S_OK},
    {"LongBlock", {kVideo, kRgb32, kInfo, 88 + 1024, 8, 4, 32}, S_OK},
    {"AudioMajorTypeIsNotLookedAt", {&MEDIATYPE_Audio, kRgb24, kInfo, kHeaderBytes, 8, 4, 24}, S_OK},
    {"BitCountIsNotLookedAt", {kVideo, kRgb24, kInfo, kHeaderBytes, 8, 4, 32}, S_OK},
    {"ZeroBitsIsAnEmptyStride", {kVideo, kRgb24, kInfo, kHeaderBytes, 8, 4, 0}, S_OK},
    {"BlockOneShort", {kVideo, kRgb24, kInfo, 87, 8, 4, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"EmptyBlock", {kVideo, kRgb24, kInfo, 0, 8, 4, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"NullBlock", {kVideo, kRgb24, kInfo, kNoBlock, 8, 4, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"VideoInfo2", {kVideo, kRgb24, kInfo2, kHeaderBytes, 8, 4, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"NoFormatType", {kVideo, kRgb24, &GUID_NULL, 88, 8, 4, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"Argb32", {kVideo, &MEDIASUBTYPE_ARGB32, kInfo, kHeaderBytes, 8, 4, 32}, VFW_E_INVALID_MEDIA_TYPE},
    {"TopDown", {kVideo, kRgb24, kInfo, kHeaderBytes, 8, -4, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"NoHeight", {kVideo, kRgb24, kInfo, kHeaderBytes, 8, 0, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"NoWidth", {kVideo, kRgb24, kInfo, kHeaderBytes, 0, 4, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"NegativeWidth", {kVideo, kRgb24, kInfo, kHeaderBytes, -8, 4, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"MinimumWidth", {kVideo, kRgb32, kInfo, kHeaderBytes, INT32_MIN, 4, 32}, VFW_E_INVALID_MEDIA_TYPE},
    // 65536 x 65536 x 4 bytes is 2^34: no 32-bit size holds the frame.
    {"Square65536", {kVideo, kRgb32, kInfo, kHeaderBytes, 65536, 65536, 32}, VFW_E_INVALID_MEDIA_TYPE},
    // 46340 x 46340 one-byte pixels just fit; 46341 rows of 46344 do not.
    {"Square46340At8Bits", {kVideo, kRgb24, kInfo, kHeaderBytes, 46340, 46340, 8}, S_OK},
    {"Square46341At8Bits", {kVideo, kRgb24, kInfo, kHeaderBytes, 46341, 46341, 8}, VFW_E_INVALID_MEDIA_TYPE},
    // A row of 0x7FFFFFFF one-bit pixels is 268435460 bytes: it fits.
    {"WidestAt1Bit", {kVideo, kRgb24, kInfo, kHeaderBytes, 0x7FFFFFFF, 1, 1}, S_OK},
    {"WidestAt24Bits", {kVideo, kRgb24, kInfo, kHeaderBytes, 0x7FFFFFFF, 1, 24}, VFW_E_INVALID_MEDIA_TYPE},
    {"TallestAt32Bits", {kVideo, kRgb32, kInfo, kHeaderBytes, 1, 0x7FFFFFFF, 32}, VFW_E_INVALID_MEDIA_TYPE},
    {"TallestStrideFits", {kVideo, kRgb32, kInfo, kHeaderBytes, 1, 536870911, 32}, S_OK},
};

class HostileTypeTable : public ::testing::TestWithParam<GuardMode> {
 protected:
  // owner_ holds the reference that keeps the filter alive; filter_ and input_ are plain pointers
  // that are good only until owner_ is reset.
  void SetUp() override {
    HRESULT hr = S_OK;
    filter_ = static_cast<CScaleFilter*>(CScaleFilter::CreateInstance(nullptr, &hr));
    ASSERT_NE(filter_, nullptr);
    owner_ = ComPtr<IBaseFilter>(filter_);
    input_ = filter_->GetPin(0);
  }
  // gtest runs this even when SetUp stopped at its ASSERT, hence the null check. The pin is
  // disconnected while the filter still exists, and the connector's count is read last: a count
  // above zero would mean that a reference outlived the filter's release.
  void TearDown() override {
    if (input_) input_->Disconnect();
    owner_.reset();
    EXPECT_EQ(connector_.References(), 0);
  }
  struct Seen {
    int height, width, inHeight, inWidth;
    long flag;
    TypeRecord stored;
    bool operator==(const Seen& o) const {
      return height == o.height && width == o.width && inHeight == o.inHeight &&
             inWidth == o.inWidth && flag == o.flag && stored == o.stored;
    }
  };
  Seen Read() {
    Seen s{};
    EXPECT_EQ(filter_->get_Size(&s.height, &s.width, &s.flag), S_OK);
    EXPECT_EQ(filter_->get_InputSize(&s.inHeight, &s.inWidth), S_OK);
    AM_MEDIA_TYPE type{};
    EXPECT_EQ(filter_->get_MediaType(&type), S_OK);
    // The record is made before the block is freed, since get_MediaType leaves that block to the
    // caller.
    s.stored = RecordOf(type);
    FreeMediaType(type);
    return s;
  }
  void ConnectPlain() {
    GuardedMediaType type(GetParam());
    Build(type, kInputCases[0].type);
    ASSERT_EQ(input_->ReceiveConnection(&connector_, type.get()), S_OK);
    model_.ReceiveConnection(*type);
  }

  ComScope com_;
  StubOutputPin connector_;
  CScaleFilter* filter_ = nullptr;
  ComPtr<IBaseFilter> owner_;
  IPin* input_ = nullptr;
  FilterModel model_;
};

// Each case is put to the model, to CheckInputType and to the pin's ReceiveConnection. What an
// accepted case records can carry over into the next, so the state before the call is read anew
// each time and not held against a fixed start.
TEST_P(HostileTypeTable, InputTypes) {
  for (const InputCase& c : kInputCases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", guard " << GuardModeName(GetParam()));
    GuardedMediaType type(GetParam());
    Build(type, c.type);
    const Seen before = Read();
    // A copy answers, so model_ itself moves on only with the types the table accepts, further
    // down.
    FilterModel model = model_;
    EXPECT_EQ(model.CheckInputType(*type), c.expected) << "the fuzz's model disagrees";

    const BorrowedMediaType borrowed(*type);
    EXPECT_EQ(filter_->CheckInputType(&borrowed), c.expected);
    const Seen after = Read();
    if (c.expected == S_OK) {
      EXPECT_EQ(after.inWidth, c.type.width);
      EXPECT_EQ(after.inHeight, c.type.height);
      EXPECT_EQ(after.stored.format.size(), type->cbFormat) << "the stored type is a copy of it";
      model_.CheckInputType(*type);
    } else {
      EXPECT_TRUE(after == before) << "a refused type changed what the host reads";
    }
    // The same type through the pin's connection: refused as not accepted.
    EXPECT_EQ(input_->ReceiveConnection(&connector_, type.get()),
              c.expected == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED);
    // Done after a refusal as well, so the next case meets an unconnected pin.
    input_->Disconnect();
  }
}

struct OutputCase {
  const char* name;
  TypeShape type;
  HRESULT expected;
  // Output rows are not padded: 5 pixels of 3 bytes make 15, and 4 rows 60, where padding to four
  // bytes would give 64. Nine pixels make 27 and 108. In a refused case the 0 is not read.
  LONG request;  // DecideBufferSize's cbBuffer once accepted (output 5 x 4)
};

// The order matters. The type with zero bits comes first, while there is no earlier stride to fall
// back on. The accepted types then move the request from 0 to 60 to 108, so a refused 5-pixel type
// that overwrote the stride would show as a different number.
const OutputCase kOutputCases[] = {
    {"ZeroBitsGivesNoRows", {kVideo, kRgb24, kInfo, kHeaderBytes, 5, 4, 0}, S_OK, 0},
    {"Plain", {kVideo, kRgb24, kInfo, kHeaderBytes, 5, 4, 24}, S_OK, 60},
    {"TopDownVideoInfo2", {kVideo, kRgb24, kInfo2, kHeaderBytes, 5, -4, 24}, S_OK, 60},
    // The refusals below must keep this stride.
    {"WiderRows", {kVideo, kRgb24, kInfo, kHeaderBytes, 9, 4, 24}, S_OK, 108},
    {"VideoInfo2BlockOfVideoInfo", {kVideo, kRgb24, kInfo2, 88, 5, 4, 24}, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"BlockOneShort", {kVideo, kRgb24, kInfo, 87, 5, 4, 24}, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"NullBlock", {kVideo, kRgb24, kInfo, kNoBlock, 5, 4, 24}, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"OtherSubtype", {kVideo, kRgb32, kInfo, kHeaderBytes, 5, 4, 32}, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"OtherHeight", {kVideo, kRgb24, kInfo, kHeaderBytes, 5, 5, 24}, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"NoWidth", {kVideo, kRgb24, kInfo, kHeaderBytes, 0, 4, 24}, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"NegativeWidth", {kVideo, kRgb24, kInfo, kHeaderBytes, -5, 4, 24}, VFW_E_INVALID_MEDIA_TYPE, 0},
    // 3 x 0x7FFFFFFF bytes a row: the buffer would not fit 32 bits.
    {"WidestRow", {kVideo, kRgb24, kInfo, kHeaderBytes, 0x7FFFFFFF, 4, 24}, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"MinimumHeight", {kVideo, kRgb24, kInfo, kHeaderBytes, 5, INT32_MIN, 24}, VFW_E_INVALID_MEDIA_TYPE, 0},
    {"NoFormatType", {kVideo, kRgb24, &GUID_NULL, 88, 5, 4, 24}, VFW_E_INVALID_MEDIA_TYPE, 0},
};

TEST_P(HostileTypeTable, OutputTypes) {
  ConnectPlain();
  ASSERT_EQ(filter_->put_Size(4, 5, RESIZEF_STRETCH), S_OK);
  model_.PutSize(4, 5, RESIZEF_STRETCH);
  GuardedAllocator* allocator = GuardedAllocator::Create(GetParam());
  LONG lastRequest = 0;  // nothing accepted yet: no stride, E_FAIL
  for (const OutputCase& c : kOutputCases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", guard " << GuardModeName(GetParam()));
    GuardedMediaType type(GetParam());
    Build(type, c.type);
    // The copy is dropped after each case, so the model judges each type from the connected input
    // and the 5 x 4 size, not from earlier output types.
    FilterModel model = model_;
    EXPECT_EQ(model.CheckTransform(filter_->InputPin()->CurrentMediaType(), *type), c.expected)
        << "the fuzz's model disagrees";
    const BorrowedMediaType borrowed(*type);
    EXPECT_EQ(filter_->CheckTransform(&filter_->InputPin()->CurrentMediaType(), &borrowed), c.expected);
    if (c.expected == S_OK) lastRequest = c.request;
    // The buffer request shows the stride of the last accepted type.
    ALLOCATOR_PROPERTIES request = {0, 0, 1, 0};
    // The request starts at zero bytes, so the size compared below is the filter's own. After a
    // refusal lastRequest still holds the number of the last accepted case.
    const HRESULT decided = filter_->DecideBufferSize(allocator, &request);
    if (lastRequest > 0) {
      EXPECT_EQ(decided, S_OK);
      EXPECT_EQ(request.cbBuffer, lastRequest);
    } else {
      EXPECT_EQ(decided, E_FAIL) << "no rows to ask buffers for";
    }
  }
  // Drops the reference the test got from Create; zero left shows that DecideBufferSize kept none.
  EXPECT_EQ(allocator->Release(), 0u);
}

// put_MediaType refuses the null pointer, but short, empty and missing blocks are stored, even
// where the length does not fit the format type. No size is set in this test, so the output size
// is the 300 x 200 the filter starts with.
TEST_P(HostileTypeTable, HostTypesAreStoredAsGivenWithTheOutputSize) {
  ASSERT_EQ(filter_->put_MediaType(nullptr), E_POINTER);
  const TypeShape shapes[] = {
      {kVideo, kRgb24, kInfo, kHeaderBytes, 640, 480, 24},
      {kVideo, kRgb32, kInfo2, kHeaderBytes, 640, 480, 32},
      {kVideo, kRgb24, kInfo, 87, 640, 480, 24},
      {kVideo, kRgb24, kInfo2, 88, 640, 480, 24},
      {kVideo, kRgb24, kInfo, kNoBlock, 640, 480, 24},
      {kVideo, kRgb24, kInfo, 0, 640, 480, 24},
      {kVideo, &GUID_NULL, &GUID_NULL, 300, 640, 480, 24},
  };
  for (const TypeShape& shape : shapes) {
    GuardedMediaType type(GetParam());
    Build(type, shape);
    // model_ takes in no type in this test, so the model answers from its starting state plus this
    // one call, while the filter has already seen the earlier shapes. Their agreement shows that
    // nothing of an earlier type lingers.
    FilterModel model = model_;
    EXPECT_EQ(filter_->put_MediaType(type.get()), S_OK);
    EXPECT_EQ(model.PutMediaType(*type), S_OK);
    const Seen seen = Read();
    EXPECT_TRUE(seen.stored == model.Stored()) << "cbFormat " << type->cbFormat;
    // A null pbFormat reads back as an empty block, though the type's cbFormat says 88.
    EXPECT_EQ(seen.stored.format.size(), type->pbFormat ? type->cbFormat : 0u);
    // Comparing pointers works because the shapes share kInfo. Of the seven only the first gets
    // in: the other VideoInfo blocks read back as 87, 0 and 0 bytes, too short for a
    // VIDEOINFOHEADER.
    if (seen.stored.format.size() >= sizeof(VIDEOINFOHEADER) && shape.format == kInfo) {
      const VIDEOINFOHEADER info = VideoInfoOfRecord(seen.stored);
      EXPECT_EQ(info.bmiHeader.biWidth, 300) << "the output size, not the host's";
      EXPECT_EQ(info.bmiHeader.biHeight, 200);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, HostileTypeTable, BothGuardModes(), GuardModeCaseName);

}  // namespace
}  // namespace corvantis::testing
