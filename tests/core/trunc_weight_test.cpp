// The integer form of the three-byte blend: a proven weight reproduces the
// double arithmetic for all 256 differences, and a fraction without one is
// reported rather than approximated.
#include "core/trunc_weight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace corvantis {
namespace {

bool SameForEveryDifference(double fraction, uint16_t weight) {
  for (int32_t d = -128; d <= 127; ++d) {
    if (IntegerProduct(d, weight) != TruncatedProduct(d, fraction)) return false;
  }
  return true;
}

struct WeightCase {
  double fraction;
  uint16_t weight;
};

// The least weight that works: ratios at or just above the fraction.
static const WeightCase kProven[] = {
    {0.0, 0},
    {0.25, 16384},
    {0.5, 32768},
    {0.75, 49152},
    // 3 * fl(1/3) rounds to exactly 1.0, so the ratio must reach 1/3:
    // ceil(65536 / 3).
    {1.0 / 3.0, 21846},
    // The last column of 3 -> 7 (x = 2.571428571428571).
    {0.07142857142857117, 4645},
};

TEST(ProveIntegerWeight, FindsTheLeastWeightAndItHoldsForEveryDifference) {
  for (const WeightCase& c : kProven) {
    uint16_t weight = 0xFFFF;
    ASSERT_TRUE(ProveIntegerWeight(c.fraction, &weight)) << c.fraction;
    EXPECT_EQ(weight, c.weight) << c.fraction;
    EXPECT_TRUE(SameForEveryDifference(c.fraction, weight)) << c.fraction;
    if (weight > 0) {
      EXPECT_FALSE(SameForEveryDifference(c.fraction, static_cast<uint16_t>(weight - 1)))
          << c.fraction;
    }
  }
}

// 25 * f rounds up to exactly 10.0 (the ratio must reach 2/5) while 5 * f
// is 1.9999999999999998 (the ratio must stay below 2/5): no weight at all.
TEST(ProveIntegerWeight, RefusesAFractionNoWeightReproduces) {
  const double f = 0.39999999999999997;
  ASSERT_EQ(TruncatedProduct(25, f), 10);
  ASSERT_EQ(TruncatedProduct(5, f), 1);
  uint16_t weight = 77;
  EXPECT_FALSE(ProveIntegerWeight(f, &weight));
  EXPECT_EQ(weight, 77);  // untouched
  for (uint32_t w = 0; w <= 0xFFFF; ++w) {
    ASSERT_FALSE(SameForEveryDifference(f, static_cast<uint16_t>(w))) << "weight " << w;
  }
}

TEST(ProveIntegerWeight, RefusesFractionsOutsideTheUnitInterval) {
  for (double f : {-0.25, -1e-300, 1.0, 1.5, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity()}) {
    uint16_t weight = 5;
    EXPECT_FALSE(ProveIntegerWeight(f, &weight)) << f;
  }
}

TEST(ProveIntegerWeight, NegativeDifferencesMirrorPositiveOnes) {
  EXPECT_EQ(IntegerProduct(-128, 65535), -127);
  EXPECT_EQ(IntegerProduct(127, 65535), 126);
  EXPECT_EQ(IntegerProduct(-3, 21846), -1);
  EXPECT_EQ(TruncatedProduct(-3, 1.0 / 3.0), -1);
  EXPECT_EQ(TruncatedProduct(-70, 0.75), -52);  // toward zero, not -53
}

// Random fractions, and fractions just beside simple ratios (where the
// rounding of the product decides): a proven weight always holds.
TEST(ProveIntegerWeight, SweepOfFractions) {
  std::mt19937 rng(31337u);
  int proven = 0, refused = 0;
  for (int n = 0; n < 20000; ++n) {
    double f;
    if (n % 2 == 0) {
      f = static_cast<double>(rng() >> 5) / 134217728.0;  // [0, 1) in 2^-27 steps
    } else {
      const int q = 2 + static_cast<int>(rng() % 127);
      const int p = static_cast<int>(rng() % static_cast<uint32_t>(q));
      f = static_cast<double>(p) / q;
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
        f = std::nextafter(f, rng() % 2 ? 0.0 : 1.0);
      }
      if (!(f >= 0.0 && f < 1.0)) continue;
    }
    uint16_t weight = 0;
    if (ProveIntegerWeight(f, &weight)) {
      ++proven;
      ASSERT_TRUE(SameForEveryDifference(f, weight)) << f;
    } else {
      ++refused;
    }
  }
  EXPECT_GT(proven, 19000);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace corvantis
