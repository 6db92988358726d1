// Builds the quantised taps of one resampling axis (see resample_filter.h).
#include "core/resample_weights.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace corvantis {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The quotient would be 0 / 0 at t = 0, so its limit 1 is returned there.
double Sinc(double t) {
  if (t == 0.0) return 1.0;
  const double x = t * kPi;
  return std::sin(x) / x;
}

double KernelAt(ResampleKernel kernel, double t) {
  switch (kernel) {
    case ResampleKernel::kLinear:
      t = std::fabs(t);
      return t < 1.0 ? 1.0 - t : 0.0;
    case ResampleKernel::kArea:
      // Half open, so of two pixels exactly half a pixel either side of the centre just one
      // counts: t = 0.5 is in, t = -0.5 is out.
      return t > -0.5 && t <= 0.5 ? 1.0 : 0.0;
    case ResampleKernel::kLanczos3:
      return t > -3.0 && t < 3.0 ? Sinc(t) * Sinc(t / 3.0) : 0.0;
  }
  return 0.0;
}

struct Span {
  int32_t first;
  int32_t end;
};

// The taps of destination index j, inside the frame, and their double
// weights (not yet normalised) in w.
Span RawWeights(ResampleKernel kernel, int32_t srcOffset, int32_t srcLength, int32_t dstLength,
                int32_t frameLength, int32_t j, std::vector<double>& w) {
  const double s = static_cast<double>(srcLength) / static_cast<double>(dstLength);
  // When shrinking, the kernel is stretched by the scale so that every source pixel still
  // contributes; when enlarging it keeps its own radius.
  const double f = std::max(s, 1.0);
  // Pixel centres lie at index + 0.5. Going from 8 to 4 pixels, index 0 has s = 2 and c = 1; the
  // linear kernel then gives pixels 0, 1 and 2 the weights 0.75, 0.75 and 0.25.
  const double c = static_cast<double>(srcOffset) + (static_cast<double>(j) + 0.5) * s;
  const double support = ResampleRadius(kernel) * f;
  const bool covers = kernel == ResampleKernel::kArea && s > 1.0;
  const double left = static_cast<double>(srcOffset) + static_cast<double>(j) * s;
  const double right = static_cast<double>(srcOffset) + static_cast<double>(j + 1) * s;
  // Area takes every pixel the covered interval touches.
  const double lo = covers ? std::floor(left) : std::floor(c - support + 0.5);
  const double hi = covers ? std::ceil(right) : std::floor(c + support + 0.5);
  Span span;
  // Clamps to the frame and not to the source rectangle, so a cropped source still blends with
  // real pixels just outside its edge. Taps beyond the frame are dropped, and Normalise spreads
  // their share over the rest.
  span.first = lo < 0.0 ? 0 : static_cast<int32_t>(lo);
  span.end = hi > static_cast<double>(frameLength) ? frameLength : static_cast<int32_t>(hi);
  w.clear();
  for (int32_t x = span.first; x < span.end; ++x) {
    const double xd = static_cast<double>(x);
    if (covers) {
      // The weight is the length of the pixel inside the interval. Going from 5 to 2 pixels, index
      // 0 covers 0 to 2.5 and gets 1, 1 and 0.5.
      const double inside = std::min(xd + 1.0, right) - std::max(xd, left);
      w.push_back(inside > 0.0 ? inside : 0.0);
    } else {
      w.push_back(KernelAt(kernel, (xd + 0.5 - c) / f));
    }
  }
  // Zero taps at either end take no part.
  size_t a = 0, b = w.size();
  while (a < b && w[a] == 0.0) ++a;
  while (b > a && w[b - 1] == 0.0) --b;
  // The tail goes first, because b counts from the untrimmed start and would be wrong once the
  // head is erased.
  w.erase(w.begin() + static_cast<std::ptrdiff_t>(b), w.end());
  w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(a));
  span.first += static_cast<int32_t>(a);
  span.end = span.first + static_cast<int32_t>(w.size());
  return span;
}

void Normalise(std::vector<double>& w) {
  double sum = 0.0;
  for (double v : w) sum += v;
  // A zero sum leaves the weights as they are, since dividing would fill them with NaN.
  if (sum != 0.0) {
    for (double& v : w) v /= sum;
  }
}

// Rounds the magnitude and puts the sign back, so 2.5 gives 3 and -2.5 gives -3. The negative
// Lanczos lobes are thus rounded like the positive ones.
int32_t RoundHalfAway(double v) {
  return v < 0.0 ? -static_cast<int32_t>(std::floor(-v + 0.5))
                 : static_cast<int32_t>(std::floor(v + 0.5));
}

}  // namespace

double ResampleRadius(ResampleKernel kernel) {
  switch (kernel) {
    case ResampleKernel::kLinear:
      return 1.0;
    case ResampleKernel::kArea:
      return 0.5;
    case ResampleKernel::kLanczos3:
      return 3.0;
  }
  return 1.0;
}

int32_t ResampleTapBound(ResampleKernel kernel, int32_t srcLength, int32_t dstLength) {
  const double s = static_cast<double>(srcLength) / static_cast<double>(dstLength);
  // Kept as a double until compared with the cap, because converting a value beyond int32 is
  // undefined. The area kernel from 5 to 2 pixels gives ceil(2.5) + 2 = 5, rounded up to 6.
  const double taps = std::ceil(2.0 * ResampleRadius(kernel) * std::max(s, 1.0)) + 2.0;
  // Far more than any table is allowed (see ResampleTables), and an int32.
  const int32_t n = taps < double(kResampleTapCap) ? static_cast<int32_t>(taps) : kResampleTapCap;
  return (n + 1) & ~1;
}

// Goes through the same RawWeights and Normalise as BuildResampleAxis, so its values are the ones
// quantised there. firstTap may be null.
std::vector<double> ResampleDoubleWeights(ResampleKernel kernel, int32_t srcOffset,
                                          int32_t srcLength, int32_t dstLength,
                                          int32_t frameLength, int32_t index,
                                          int32_t* firstTap) {
  std::vector<double> w;
  const Span span =
      RawWeights(kernel, srcOffset, srcLength, dstLength, frameLength, index, w);
  Normalise(w);
  if (firstTap) *firstTap = span.first;
  return w;
}

// Makes two passes because the weights are laid out with one stride, known only after all spans
// have been seen. RawWeights therefore runs twice per index, which avoids keeping every double
// weight in memory.
bool BuildResampleAxis(ResampleKernel kernel, int32_t srcOffset, int32_t srcLength,
                       int32_t dstLength, int32_t frameLength, ResampleAxis& axis) {
  const int32_t bound = ResampleTapBound(kernel, srcLength, dstLength);
  try {
    axis.count = dstLength;
    axis.first.assign(static_cast<size_t>(dstLength), 0);
    axis.used.assign(static_cast<size_t>(dstLength), 0);
    std::vector<double> w;
    w.reserve(static_cast<size_t>(bound));
    std::vector<int32_t> q(static_cast<size_t>(bound), 0);
    int32_t stride = 2;
    // First pass: the spans, to size the weights.
    for (int32_t j = 0; j < dstLength; ++j) {
      const Span span = RawWeights(kernel, srcOffset, srcLength, dstLength, frameLength, j, w);
      axis.first[static_cast<size_t>(j)] = span.first;
      axis.used[static_cast<size_t>(j)] = span.end - span.first;
      // Rounds up to even, so 5 taps take 6 slots.
      stride = std::max(stride, (span.end - span.first + 1) & ~1);
    }
    axis.stride = stride;
    axis.weights.assign(static_cast<size_t>(dstLength) * static_cast<size_t>(stride), 0);
    // Starts at the opposite extremes, so the first index replaces both values.
    axis.lowest = frameLength;
    axis.end = 0;
    for (int32_t j = 0; j < dstLength; ++j) {
      RawWeights(kernel, srcOffset, srcLength, dstLength, frameLength, j, w);
      Normalise(w);
      const size_t n = w.size();
      if (n == 0) {  // no tap inside the frame: a centre outside it
        axis = ResampleAxis{};
        return false;
      }
      // The bound holds every span; a capped bound may not, and q must.
      if (n > q.size()) q.resize(n);
      int32_t sum = 0;
      size_t largest = 0;
      for (size_t k = 0; k < n; ++k) {
        q[k] = RoundHalfAway(w[k] * double(kResampleWeightOne));
        sum += q[k];
        // The strict comparison keeps the first of equal weights.
        if (w[k] > w[largest]) largest = k;
      }
      // Rounding can leave the sum a little off, and the largest tap takes the difference because
      // it shows least there. If one were 100, three equal taps would round to 33 each, and the
      // first would become 34. Without this step a flat area would change its value.
      q[largest] += kResampleWeightOne - sum;
      int16_t* out = axis.weights.data() + static_cast<size_t>(j) * static_cast<size_t>(stride);
      // Slots from n up to the stride keep the 0 from assign, so reading a whole stride adds
      // nothing.
      for (size_t k = 0; k < n; ++k) out[k] = static_cast<int16_t>(q[k]);
      const int32_t first = axis.first[static_cast<size_t>(j)];
      axis.lowest = std::min(axis.lowest, first);
      axis.end = std::max(axis.end, first + static_cast<int32_t>(n));
    }
  } catch (const std::exception&) {  // bad_alloc, or a length past max_size
    // Vectors may be half filled at this point, so the caller gets an empty axis instead.
    axis = ResampleAxis{};
    return false;
  }
  return true;
}

}  // namespace corvantis
