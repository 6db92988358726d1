// Guarded media types: exactly cbFormat bytes of format block, placed
// against the guard; every other field copied; pUnk referenced while the
// type lives and released by its deleter.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <cstring>
#include <vector>

#include "tests/hardening/guarded/guard_mode_param.h"
#include "tests/hardening/guarded/guarded_media_type.h"
#include "tests/support/counting_unknown.h"

namespace corvantis::testing {
namespace {

// The pointer is stored without AddRef and the format fields stay zero, so any reference counted
// in the tests below was taken by the guarded type.
AM_MEDIA_TYPE VideoFields(IUnknown* unknown) {
  AM_MEDIA_TYPE fields{};
  fields.majortype = MEDIATYPE_Video;
  fields.subtype = MEDIASUBTYPE_RGB24;
  fields.bFixedSizeSamples = TRUE;
  fields.bTemporalCompression = FALSE;
  fields.lSampleSize = 12345;
  fields.formattype = FORMAT_VideoInfo;
  fields.pUnk = unknown;
  return fields;
}

class GuardedType : public ::testing::TestWithParam<GuardMode> {};

TEST_P(GuardedType, HoldsExactlyTheBytesAskedForAgainstTheGuard) {
  CountingUnknown unknown;
  // The lengths include odd ones and one longer than a 4096-byte page, so the guard has to follow
  // the length and not some rounding of it.
  for (ULONG length : {ULONG{88}, ULONG{87}, ULONG{1}, ULONG{112}, ULONG{5000}}) {
    SCOPED_TRACE(length);
    std::vector<BYTE> format(length);
    for (ULONG i = 0; i < length; ++i) format[i] = static_cast<BYTE>(i + 3);
    // Built anew on each pass and destroyed at its end, which is why the count is 1 every time and
    // 0 after the loop.
    GuardedMediaType type(GetParam());
    ASSERT_TRUE(type.Assign(VideoFields(&unknown), format.data(), length));
    const AM_MEDIA_TYPE& t = *type;
    EXPECT_EQ(t.majortype, MEDIATYPE_Video);
    EXPECT_EQ(t.subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(t.formattype, FORMAT_VideoInfo);
    EXPECT_EQ(t.bFixedSizeSamples, TRUE);
    EXPECT_EQ(t.lSampleSize, 12345u);
    EXPECT_EQ(t.pUnk, &unknown);
    EXPECT_EQ(unknown.count(), 1);
    ASSERT_EQ(t.cbFormat, length);
    ASSERT_NE(t.pbFormat, nullptr);
    EXPECT_NE(t.pbFormat, format.data()) << "a copy, not the caller's bytes";
    EXPECT_EQ(std::memcmp(t.pbFormat, format.data(), length), 0);
    // Guard after is checked at the first byte past the block, guard before at the last byte in
    // front of it.
    EXPECT_TRUE(IsNoAccess(GetParam() == GuardMode::kAfter ? t.pbFormat + length : t.pbFormat - 1));
  }
  EXPECT_EQ(unknown.count(), 0) << "the deleter releases pUnk";
}

TEST_P(GuardedType, AnEmptyBlockIsAPointerToTheGuard) {
  GuardedMediaType type(GetParam());
  ASSERT_TRUE(type.Assign(VideoFields(nullptr), nullptr, 0));
  EXPECT_EQ(type->cbFormat, 0u);
  ASSERT_NE(type->pbFormat, nullptr);
  // With no bytes to hold, guard after puts the pointer on the guard page itself; with guard
  // before the guard still ends one byte earlier.
  EXPECT_TRUE(IsNoAccess(GetParam() == GuardMode::kAfter ? type->pbFormat : type->pbFormat - 1));
}

TEST_P(GuardedType, CanClaimABlockItDoesNotHave) {
  CountingUnknown unknown;
  GuardedMediaType type(GetParam());
  type.AssignWithoutBlock(VideoFields(&unknown), 88);
  EXPECT_EQ(type->pbFormat, nullptr);
  EXPECT_EQ(type->cbFormat, 88u);
  EXPECT_EQ(unknown.count(), 1);
  // Reassigning swaps the reference over.
  CountingUnknown other;
  // The length is 0 this time, and only the reference matters: the old object must drop to 0 while
  // the new one gains exactly one.
  type.AssignWithoutBlock(VideoFields(&other), 0);
  EXPECT_EQ(unknown.count(), 0);
  EXPECT_EQ(other.count(), 1);
}

TEST_P(GuardedType, CopiesAnotherType) {
  CountingUnknown unknown;
  VIDEOINFOHEADER info{};
  // A nonzero field, so that a block left zeroed would not pass the comparison below.
  info.bmiHeader.biWidth = 17;
  AM_MEDIA_TYPE source = VideoFields(&unknown);
  // The source borrows a header on the stack; the copy has to take the bytes into its own block.
  source.pbFormat = reinterpret_cast<BYTE*>(&info);
  source.cbFormat = sizeof info;
  {
    GuardedMediaType copy(source, GetParam());
    EXPECT_EQ(copy->cbFormat, sizeof info);
    EXPECT_EQ(std::memcmp(copy->pbFormat, &info, sizeof info), 0);
    // The source holds no reference of its own, so this one belongs to the copy and goes when the
    // scope ends.
    EXPECT_EQ(unknown.count(), 1);
  }
  EXPECT_EQ(unknown.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothModes, GuardedType, BothGuardModes(), GuardModeCaseName);

}  // namespace
}  // namespace corvantis::testing
