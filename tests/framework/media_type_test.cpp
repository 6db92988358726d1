/*
 * Tests the ownership and comparison rules of CMediaType and of the helpers for a plain
 * AM_MEDIA_TYPE. A media type owns two things, its format block and a reference on pUnk, so the
 * first tests build sources with a known block and a CountingUnknown, copy, swap, assign or free
 * them, and then read the count and the bytes. The later tests need no counter: they cover
 * malformed lengths, equality, partial matching and resizing of the block.
 */
#include "framework/media_type.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <cstring>
#include <vector>

#include "tests/support/com_test.h"
#include "tests/support/counting_unknown.h"
#include "tests/support/video_types.h"

namespace corvantis {
namespace {

using testing::CountingUnknown;
using testing::MakeRgbType;

// A type whose format block is the bytes 1, 2, ..., length.
CMediaType TypeWithBlock(ULONG length, IUnknown* unknown) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&MEDIASUBTYPE_RGB24);
  type.SetFormatType(&FORMAT_VideoInfo);
  BYTE* block = type.AllocFormatBuffer(length);
  // Counting from 1 keeps every byte of the short blocks used here nonzero, so copied bytes can't
  // be mistaken for the zeroes a resize adds.
  for (ULONG i = 0; i < length; ++i) block[i] = static_cast<BYTE>(i + 1);
  type.pUnk = unknown;
  // Storing into pUnk takes no reference by itself, and the type releases one when it ends, so the
  // reference is added by hand; a counter held by one such type reads 1.
  if (unknown) unknown->AddRef();
  return type;
}

std::vector<BYTE> BlockOf(const AM_MEDIA_TYPE& type) {
  return std::vector<BYTE>(type.pbFormat, type.pbFormat + type.cbFormat);
}

TEST(MediaTypeTest, EmptyTypeHasNoIdentifiersNoFormatAndFixedSamplesOfOneByte) {
  const CMediaType empty;
  EXPECT_EQ(empty.majortype, GUID_NULL);
  EXPECT_EQ(empty.subtype, GUID_NULL);
  EXPECT_EQ(empty.formattype, GUID_NULL);
  EXPECT_EQ(empty.cbFormat, 0u);
  EXPECT_EQ(empty.pbFormat, nullptr);
  EXPECT_EQ(empty.pUnk, nullptr);
  EXPECT_TRUE(empty.bFixedSizeSamples);
  EXPECT_FALSE(empty.bTemporalCompression);
  EXPECT_EQ(empty.lSampleSize, 1u);
  EXPECT_FALSE(empty.IsValid());
}

TEST(MediaTypeTest, CopyTakesItsOwnFormatBlockAndAReferenceOnPUnk) {
  CountingUnknown unknown;
  const CMediaType source = TypeWithBlock(88, &unknown);
  ASSERT_EQ(unknown.count(), 1);
  {
    // The inner scope ends the copy's life before the source's, so the count falling from 2 to 1
    // afterwards shows that the destructor released just its own reference.
    CMediaType copy(source);
    EXPECT_EQ(unknown.count(), 2);
    EXPECT_EQ(copy.pUnk, &unknown);
    ASSERT_NE(copy.pbFormat, nullptr);
    EXPECT_NE(copy.pbFormat, source.pbFormat);
    EXPECT_EQ(BlockOf(copy), BlockOf(source));
    EXPECT_TRUE(copy == source);
    copy.pbFormat[0] = 0xEE;
    EXPECT_EQ(source.pbFormat[0], 1);
    EXPECT_TRUE(copy != source);
  }
  EXPECT_EQ(unknown.count(), 1);
}

// The commit of a copy made first: the blocks and pUnk references change
// hands, none is copied, taken or released.
TEST(MediaTypeTest, SwapExchangesBlocksAndReferencesWithoutCopying) {
  CountingUnknown first;
  CountingUnknown second;
  CMediaType a = TypeWithBlock(16, &first);
  CMediaType b = TypeWithBlock(40, &second);
  b.SetSubtype(&MEDIASUBTYPE_RGB32);
  const BYTE* blockA = a.pbFormat;
  const BYTE* blockB = b.pbFormat;
  a.Swap(b);
  EXPECT_EQ(a.pbFormat, blockB);
  EXPECT_EQ(a.cbFormat, 40u);
  EXPECT_EQ(a.pUnk, &second);
  EXPECT_EQ(a.subtype, MEDIASUBTYPE_RGB32);
  EXPECT_EQ(b.pbFormat, blockA);
  EXPECT_EQ(b.cbFormat, 16u);
  EXPECT_EQ(b.pUnk, &first);
  EXPECT_EQ(b.subtype, MEDIASUBTYPE_RGB24);
  EXPECT_EQ(first.count(), 1);
  EXPECT_EQ(second.count(), 1);
  a.Swap(a);  // itself: nothing changes
  EXPECT_EQ(a.pbFormat, blockB);
  EXPECT_EQ(second.count(), 1);
}

TEST(MediaTypeTest, AssignmentReleasesWhatWasHeldAndSelfAssignmentKeepsIt) {
  CountingUnknown first;
  CountingUnknown second;
  CMediaType target = TypeWithBlock(16, &first);
  const CMediaType other = TypeWithBlock(40, &second);
  EXPECT_EQ(first.count(), 1);

  target = other;
  // The old reference goes at the assignment, not at the end of the target's life; second is now
  // held by both other and target.
  EXPECT_EQ(first.count(), 0);
  EXPECT_EQ(second.count(), 2);
  EXPECT_EQ(BlockOf(target), BlockOf(other));

  const CMediaType& alias = target;
  // Source and target are one object here: freeing the old block before copying would read freed
  // memory, and an unbalanced release would move the count off 2.
  target = alias;
  EXPECT_EQ(second.count(), 2);
  EXPECT_EQ(BlockOf(target), BlockOf(other));

  target.InitMediaType();
  EXPECT_EQ(second.count(), 1);
  EXPECT_TRUE(target == CMediaType());
  // Checked by itself because operator== does not look at the sample size.
  EXPECT_EQ(target.lSampleSize, 1u);
}

TEST(MediaTypeTest, HelpersCopyAndFreeLikeThePlatformExpects) {
  CountingUnknown unknown;
  const CMediaType source = TypeWithBlock(24, &unknown);

  AM_MEDIA_TYPE* created = CreateMediaType(&source);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(unknown.count(), 2);
  EXPECT_EQ(BlockOf(*created), BlockOf(source));
  EXPECT_NE(created->pbFormat, source.pbFormat);
  DeleteMediaType(created);
  EXPECT_EQ(unknown.count(), 1);
  DeleteMediaType(nullptr);

  AM_MEDIA_TYPE plain;
  // plain is uninitialised, so CopyMediaType has to fill it without releasing anything it appears
  // to hold; a target that owns a block would need FreeMediaType first.
  ASSERT_EQ(CopyMediaType(&plain, &source), S_OK);
  EXPECT_EQ(unknown.count(), 2);
  FreeMediaType(plain);
  EXPECT_EQ(unknown.count(), 1);
  EXPECT_EQ(plain.pbFormat, nullptr);
  EXPECT_EQ(plain.cbFormat, 0u);
  EXPECT_EQ(plain.pUnk, nullptr);
  EXPECT_EQ(plain.majortype, MEDIATYPE_Video);  // identifiers stay

  EXPECT_EQ(CopyMediaType(nullptr, &source), E_POINTER);
  EXPECT_EQ(CopyMediaType(&plain, nullptr), E_POINTER);
  EXPECT_EQ(CreateMediaType(nullptr), nullptr);
}

// A length without a block, or a block without a length, is no format block:
// nothing is read from it and the copy has none.
TEST(MediaTypeTest, CopyIgnoresAFormatLengthWithoutBlockAndABlockWithoutLength) {
  BYTE stray[4] = {9, 9, 9, 9};
  struct Case {
    ULONG cbFormat;
    BYTE* pbFormat;
  };
  // In the first row a copy that trusted the length would read 65536 bytes from null; in the
  // second, keeping the pointer would leave the type owning stack memory.
  const Case cases[] = {{0x10000, nullptr}, {0, stray}};
  for (const Case& c : cases) {
    AM_MEDIA_TYPE hostile = {};
    hostile.majortype = MEDIATYPE_Video;
    hostile.formattype = FORMAT_VideoInfo;
    hostile.cbFormat = c.cbFormat;
    hostile.pbFormat = c.pbFormat;
    CMediaType copy;
    EXPECT_EQ(copy.Set(hostile), S_OK);
    EXPECT_EQ(copy.cbFormat, 0u);
    EXPECT_EQ(copy.pbFormat, nullptr);
    EXPECT_EQ(copy.majortype, MEDIATYPE_Video);
  }
}

TEST(MediaTypeTest, EqualityLooksAtIdentifiersAndFormatBlockOnly) {
  const CMediaType base = MakeRgbType(MEDIASUBTYPE_RGB24, 8, 4);
  struct Case {
    const char* change;
    void (*apply)(CMediaType&);
    bool equal;
  };
  // Growing the block by one keeps the old bytes, so in that row the length decides. The last
  // three rows change fields outside the comparison and stay equal.
  static const Case cases[] = {
      {"nothing", [](CMediaType&) {}, true},
      {"major type", [](CMediaType& t) { t.SetType(&MEDIATYPE_Audio); }, false},
      {"subtype", [](CMediaType& t) { t.SetSubtype(&MEDIASUBTYPE_RGB32); }, false},
      {"format type", [](CMediaType& t) { t.SetFormatType(&FORMAT_VideoInfo2); }, false},
      {"one format byte", [](CMediaType& t) { t.pbFormat[t.cbFormat - 1] ^= 1; }, false},
      {"format length", [](CMediaType& t) { t.ReallocFormatBuffer(t.cbFormat + 1); }, false},
      {"no format block", [](CMediaType& t) { t.ResetFormatBuffer(); }, false},
      {"sample size", [](CMediaType& t) { t.SetSampleSize(7); }, true},
      {"variable size", [](CMediaType& t) { t.SetVariableSize(); }, true},
      {"temporal compression", [](CMediaType& t) { t.SetTemporalCompression(TRUE); }, true},
  };
  for (const Case& c : cases) {
    CMediaType changed(base);
    c.apply(changed);
    EXPECT_EQ(changed == base, c.equal) << c.change;
    EXPECT_EQ(changed != base, !c.equal) << c.change;
  }
}

TEST(MediaTypeTest, PartialMatchHonoursEveryFieldThePatternSpecifies) {
  const CMediaType full = MakeRgbType(MEDIASUBTYPE_RGB24, 8, 4);
  const CMediaType otherSize = MakeRgbType(MEDIASUBTYPE_RGB24, 9, 4);
  struct Case {
    const char* pattern;
    GUID major, sub, format;
    const CMediaType* block;
    bool matches;
  };
  // GUID_NULL in a pattern accepts anything, and a block is compared when the pattern has one: 9 x
  // 4 against 8 x 4 fails though the format type agrees.
  const Case cases[] = {
      {"anything", GUID_NULL, GUID_NULL, GUID_NULL, nullptr, true},
      {"video", MEDIATYPE_Video, GUID_NULL, GUID_NULL, nullptr, true},
      {"audio", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, nullptr, false},
      {"video rgb24", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL, nullptr, true},
      {"video rgb32", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, GUID_NULL, nullptr, false},
      {"videoinfo without block", GUID_NULL, GUID_NULL, FORMAT_VideoInfo, nullptr, true},
      {"videoinfo2", GUID_NULL, GUID_NULL, FORMAT_VideoInfo2, nullptr, false},
      {"same block", GUID_NULL, GUID_NULL, FORMAT_VideoInfo, &full, true},
      {"other block", GUID_NULL, GUID_NULL, FORMAT_VideoInfo, &otherSize, false},
  };
  for (const Case& c : cases) {
    CMediaType pattern;
    // Assigning brings the identifiers along with the block, so the row's own three must be
    // written after it.
    if (c.block) pattern = *c.block;
    pattern.majortype = c.major;
    pattern.subtype = c.sub;
    pattern.formattype = c.format;
    EXPECT_EQ(full.MatchesPartial(pattern), c.matches) << c.pattern;
    // The subtype plays no part: the row with video and RGB24 still counts as partial because its
    // format type is null.
    EXPECT_EQ(pattern.IsPartiallySpecified(), c.major == GUID_NULL || c.format == GUID_NULL)
        << c.pattern;
  }
}

TEST(MediaTypeTest, FormatBufferResizingKeepsLeadingBytesAndZeroesNewOnes) {
  CMediaType type = TypeWithBlock(4, nullptr);
  ASSERT_NE(type.ReallocFormatBuffer(6), nullptr);
  EXPECT_EQ(BlockOf(type), (std::vector<BYTE>{1, 2, 3, 4, 0, 0}));
  ASSERT_NE(type.ReallocFormatBuffer(2), nullptr);
  EXPECT_EQ(BlockOf(type), (std::vector<BYTE>{1, 2}));
  // Allocating, unlike reallocating, keeps nothing: the bytes 1, 2 give way to three zeroes.
  ASSERT_NE(type.AllocFormatBuffer(3), nullptr);
  EXPECT_EQ(BlockOf(type), (std::vector<BYTE>{0, 0, 0}));
  const BYTE bytes[] = {5, 6};
  ASSERT_TRUE(type.SetFormat(bytes, 2));
  EXPECT_EQ(BlockOf(type), (std::vector<BYTE>{5, 6}));
  // A null source with a nonzero length is refused, and the block already held stays as it was.
  EXPECT_FALSE(type.SetFormat(nullptr, 2));
  EXPECT_EQ(BlockOf(type), (std::vector<BYTE>{5, 6}));
}

}  // namespace
}  // namespace corvantis
