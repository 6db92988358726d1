// The soak's model of the filter: each host call's step, and the bytes per
// pixel after a reconnection that may have raced a type change.
#include <gtest/gtest.h>

#include "tests/hardening/soak/filter_model.h"

namespace corvantis::testing {
namespace {

FilterModel Rgb24Stream() {
  FilterModel s;
  s.outWidth = 10;
  s.outHeight = 4;
  s.flag = 0;
  s.method = 10;
  s.storedBytesPerPixel = 3;
  s.input = {3, 8, 6};
  s.output = {true, 30, false, 120, 1};
  s.bppChoices = 1u << 3;
  return s;
}

struct SizeCase {
  int32_t width, height;        // before
  int32_t putHeight, putWidth;  // put_Size's order
  int32_t expectWidth, expectHeight;
};

const SizeCase kSizeCases[] = {
    {10, 4, 6, 12, 12, 6},  // a new size
    {10, 4, 10, 4, 10, 4},  // the current one on its side: kept
    {6, 6, 6, 6, 6, 6},     // a square repeated counts as on its side
    {10, 4, 4, 10, 10, 4},  // the same size again
};

TEST(SoakModel, PutSizeKeepsASizeOnItsSideAndAlwaysTakesTheFlag) {
  for (const SizeCase& c : kSizeCases) {
    FilterModel before = Rgb24Stream();
    before.outWidth = c.width;
    before.outHeight = c.height;
    const FilterModel after = AfterPutSize(before, 7, c.putHeight, c.putWidth, 3);
    EXPECT_EQ(after.outWidth, c.expectWidth) << c.width << "x" << c.height;
    EXPECT_EQ(after.outHeight, c.expectHeight) << c.width << "x" << c.height;
    EXPECT_EQ(after.flag, 3);
    EXPECT_EQ(after.lastBppWrite, 7);
  }
}

TEST(SoakModel, TheStoredTypeSetsTheBytesPerPixelUntilTheBuffersAreNegotiated) {
  FilterModel s = AfterPutMediaType(Rgb24Stream(), 5, 4);
  EXPECT_EQ(s.bppChoices, 1u << 4);
  // A type without a header leaves the value alone.
  s = AfterPutMediaType(s, 6, 0);
  EXPECT_EQ(s.bppChoices, 1u << 4);
  EXPECT_EQ(s.storedBytesPerPixel, 0);
  s = AfterPutSize(s, 7, 5, 9, 0);
  EXPECT_EQ(s.bppChoices, 1u << 4) << "the last write came from the type with a header";

  // Negotiated after the last host write: the input's value.
  const OutputConnection connected{true, 27, true, 135, 1};
  EXPECT_EQ(AfterOutputConnection(s, connected, 7).bppChoices, 1u << 3);
  // A host write after the negotiation began may have come after it.
  EXPECT_EQ(AfterOutputConnection(s, connected, 4).bppChoices, (1u << 3) | (1u << 4));
  // A failed connection may or may not have negotiated.
  const OutputConnection none{};
  EXPECT_EQ(AfterOutputConnection(s, none, 7).bppChoices, (1u << 3) | (1u << 4));
  EXPECT_FALSE(AfterOutputConnection(s, none, 7).output.connected);
}

TEST(SoakModel, AnInputConnectionStoresACopyOfTheInputType) {
  FilterModel s = AfterPutMediaType(Rgb24Stream(), 5, 4);
  s = AfterInputConnection(s, InputFormat{4, 12, 10});
  EXPECT_EQ(s.storedBytesPerPixel, 4);
  EXPECT_EQ(s.bppChoices, 1u << 4);
  EXPECT_EQ(s.input, (InputFormat{4, 12, 10}));
}

struct KnownCase {
  int32_t outWidth, outHeight, flag, method;
  bool known;
};

const KnownCase kKnownCases[] = {
    {10, 4, 0, 10, true},  {10, 4, 2, 11, true}, {10, 4, 1, 9, true},  // crop runs our scaler
    {8, 6, 0, 3, true},                                                // the identity copy
    {10, 4, 0, 8, false},  {10, 4, 3, 0, false}, {10, 4, 5, 7, false},
};

TEST(SoakModel, OnlyTheCoresOwnPathsHaveKnownBytes) {
  for (const KnownCase& c : kKnownCases) {
    FilterModel s = Rgb24Stream();
    s.outWidth = c.outWidth;
    s.outHeight = c.outHeight;
    s.flag = c.flag;
    s.method = c.method;
    EXPECT_EQ(BytesAreKnown(s), c.known) << Describe(s);
  }
}

}  // namespace
}  // namespace corvantis::testing
