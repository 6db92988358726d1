// Reference rows over the preparation's tables: plain C++, one byte at a
// time, with the same arithmetic as the per-call reference scalers but no
// position arithmetic. Also the tails and repairs of the SIMD rows.
#include <cstddef>
#include <cstring>

#include "core/bilinear_arithmetic.h"
#include "core/fast/scale_kernels.h"

namespace corvantis {
namespace {

// Supplies the plain rows that serve when no higher level has a usable one. Nearest rows copy
// whole pixels from prepared byte offsets; bilinear rows blend across into a cache row, then down
// from two cache rows into the destination. The column functions take a range, so ScaleTables can
// also call them for single columns that a vector row left out.
template <int32_t kBytes>
void NearestPixels(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  for (int32_t j = 0; j < t.count; ++j) {
    std::memcpy(dst + static_cast<ptrdiff_t>(j) * kBytes, source + t.offsets[j], kBytes);
  }
}

void ScaleNearest24Row_C(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  NearestPixels<3>(source, dst, t);
}

void ScaleNearest32Row_C(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  NearestPixels<4>(source, dst, t);
}

void Bilinear32Across_C(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  Bilinear32AcrossColumns_C(source, cache, t, 0, t.count);
}

// Covers every column, including those whose two source pixels are not neighbours, so no repair
// follows this row.
void Bilinear24Across_C(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  Bilinear24AcrossColumns_C(source, cache, t, 0, t.count);
}

void Bilinear32Down_C(const DownRow& row) {
  for (int32_t k = 0; k < row.bytes; ++k) {
    row.dst[k] = static_cast<uint8_t>(Blend32Down(row.row0[k], row.row1[k], row.weight));
  }
}

// Blends with the double fraction and ignores row.weight, so it needs no proven integer weight and
// can fill both down24 and down24Doubles.
void Bilinear24Down_C(const DownRow& row) {
  for (int32_t k = 0; k < row.bytes; ++k) {
    row.dst[k] = static_cast<uint8_t>(Blend24(row.row0[k], row.row1[k], row.fraction));
  }
}

// The special rows stay null and the program flags false, so these rows run without any gather,
// permute or window program.
constexpr LevelKernels BuildKernelsC() {
  LevelKernels k;
  k.nearest24 = &ScaleNearest24Row_C;
  k.nearest32 = &ScaleNearest32Row_C;
  k.across24 = &Bilinear24Across_C;
  k.across32 = &Bilinear32Across_C;
  k.down24 = &Bilinear24Down_C;
  k.down32 = &Bilinear32Down_C;
  k.down24Doubles = &Bilinear24Down_C;
  return k;
}

constexpr LevelKernels kKernelsC = BuildKernelsC();

}  // namespace

// Column j reads entry j of the tables and writes cache bytes 3j to 3j + 2. RunPairs instead
// advances the table pointers and asks for column 0 alone, so its four-byte buffer is enough.
void Bilinear24AcrossColumns_C(const uint8_t* source, uint8_t* cache, const AcrossTables& t,
                               int32_t first, int32_t last) {
  for (int32_t j = first; j < last; ++j) {
    const uint8_t* a = source + t.first[j];
    const uint8_t* b = source + t.second[j];
    uint8_t* h = cache + 3 * static_cast<ptrdiff_t>(j);
    for (int c = 0; c < 3; ++c) h[c] = static_cast<uint8_t>(Blend24(a[c], b[c], t.fx[j]));
  }
}

void Bilinear32AcrossColumns_C(const uint8_t* source, uint8_t* cache, const AcrossTables& t,
                               int32_t first, int32_t last) {
  for (int32_t j = first; j < last; ++j) {
    const uint8_t* a = source + t.first[j];
    const uint8_t* b = source + t.second[j];
    uint8_t* h = cache + 4 * static_cast<ptrdiff_t>(j);
    for (int c = 0; c < 4; ++c) h[c] = static_cast<uint8_t>(Blend32Across(a[c], b[c], t.wx[j]));
  }
}

// Never null, unlike the other levels' tables, and the fallback in Best relies on that.
const LevelKernels* KernelsC() { return &kKernelsC; }

}  // namespace corvantis
