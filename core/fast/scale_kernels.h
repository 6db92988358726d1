// Row kernels of the table-driven scalers and the tables they read. The
// preparation (scale_tables_build.cpp) fills the tables once per plan; a frame
// only runs the kernels over them. Private to the core and its tests.
//
// The SIMD files include this header only: it holds plain structs and
// declarations and no inline code, so nothing compiled for AVX2 can be
// shared with code that runs on a processor without it.
#pragma once

#include <cstdint>

#include "core/fast/level_table.h"

namespace corvantis {

// A destination row is assembled in 16-byte chunks; chunk c holds bytes
// 16c .. 16c + 15 of the row. Each chunk takes its bytes from up to
// `windows` 16-byte windows of the source row with one byte shuffle per
// window (index 0x80: not from this window). Windows never reach past the
// source row. Rows are padded to an even number of chunks so that AVX2 can
// take two chunks per register; padding chunks read window offset 0 and
// take nothing.
//
// Everything a chunk pair (chunks 2p and 2p + 1) needs lies together in
// its record, so that a row walks one pointer through the program (the
// 32-bit build has few registers to spare). Record p, of `recordInts`
// int32 values from pairs + p * recordInts:
//   int32 offsets[windows][2]:  first source byte of window w of chunk 2p, 2p + 1
//   uint8 first[windows][32]:   shuffles of the (first) source byte, chunk 2p then 2p + 1
//   uint8 second[windows][32]:  bilinear only: those of the second column's byte
constexpr int32_t kChunkBytes = 16;

struct GatherProgram {
  int32_t windows;     // windows per chunk, 1 .. 4
  int32_t chunks;      // even
  int32_t recordInts;  // int32 values per chunk pair's record
  const int32_t* pairs;
};

// Four-byte rows only (AVX2): each block of 8 destination pixels takes its
// pixels from one or two 8-pixel windows of the source row that start at
// the block's base pixel, with one 32-bit lane permute per window. Lane
// index bits 0..2 choose the pixel of a window, bit 31 the second window.
// Windows never reach past the source row. Padding lanes take pixel 0.
struct PermuteProgram {
  int32_t windows;        // 1 or 2
  int32_t blocks;         // ceil(count / 8)
  const int32_t* bases;   // per block: first source pixel of its windows
  const int32_t* first;   // [blocks * 8]: lane index of the (first) source pixel
  const int32_t* second;  // bilinear only: lane index of the second column's pixel
};

// Three-byte nearest rows whose every chunk takes all its bytes from one
// 32-byte window of the source row (AVX2): one load and one shuffle per
// chunk where the gather program needs two or more. Windows never reach
// past the source row; padding chunks read window offset 0 and take
// nothing. Record p, of kWindowRecordInts int32 values from pairs + p * kWindowRecordInts:
//   int32 offsets[2]:      first source byte of the window of chunk 2p, 2p + 1
//   uint8 shuffles[2][32]: per chunk, bytes 0..15 take from the window's
//                          low half, bytes 16..31 from its high half
constexpr int32_t kWindowRecordInts = 2 + 16;

struct WindowProgram {
  int32_t chunks;  // even
  const int32_t* pairs;
};

// Three-byte rows in 64-byte chunks (AVX-512 VBMI): chunk c, bytes
// 64c .. 64c + 63 of the destination row (or cache row), takes all its bytes
// from one window of 64 bytes (windows = 1) or of 128 (windows = 2) of the
// source row from offsets[c] on, with one byte permute per column: byte k of
// the chunk is window byte first[64c + k] (and, for the bilinear rows, the
// second column's byte is window byte second[64c + k]). Windows never reach
// past the source row; bytes past the row's end in its last chunk, and those
// of the columns left out, take window byte 0.
constexpr int32_t kWideChunkBytes = 64;

struct WideWindowProgram {
  int32_t windows;         // 1 or 2
  int32_t chunks;          // ceil(row bytes / 64)
  const int32_t* offsets;  // [chunks]
  const uint8_t* first;    // [64 * chunks], 64-byte aligned
  const uint8_t* second;   // bilinear only: the same for the second column
};

// One destination row of the nearest-neighbour scaler.
struct NearestRowTables {
  int32_t count;           // destination pixels, dstW > 0
  int32_t bytesPerPixel;   // 3 or 4
  const int32_t* offsets;  // per destination pixel: byte offset of its source pixel
  GatherProgram gather;    // rows that use it only
  PermuteProgram permute;  // rows that use it only
  WindowProgram window;    // rows that use it only
  WideWindowProgram wide;  // rows that use it only
};

using NearestRowFunction = void (*)(const uint8_t* source, uint8_t* dst,
                                    const NearestRowTables& t);

// The horizontal blend of one source row into a row of the row cache, with
// one blended pixel per destination column. A kernel may write the cache
// row up to its padded length (a whole number of 32 bytes) but reads the
// source only inside its inWidth pixels.
struct AcrossTables {
  int32_t count;           // destination columns, dstW > 0
  int32_t bytesPerPixel;   // 3 or 4
  const int32_t* first;    // per column, padded to a multiple of 4: byte offset of c0
  const int32_t* second;   // the same for c1; padding entries are 0
  const int32_t* wx;       // four-byte path: trunc(fx * 255), 0 .. 254
  const double* fx;        // three-byte path: the double fraction
  const uint16_t* mx;      // three-byte path: integer weight (see trunc_weight.h)
  // The weight of every cache byte as a 16-bit lane (wx on the four-byte
  // path, mx on the three-byte one), in the order in which the unpacks of a
  // register of R bytes take them: for the chunks of block k, bytes 0..7 of
  // each, then bytes 8..15 of each (index R * k + R / 2 * (b >= 8) +
  // 8 * (c % (R / 16)) + b % 8). R is 64 for the rows that read the wide
  // window program, 32 for the others (a chunk pair).
  const uint16_t* lanes16;
  const uint8_t* lanes8;  // four-byte path, per cache byte: wx at even bytes, 0 at odd
  GatherProgram gather;
  PermuteProgram permute;
  WideWindowProgram wide;
};

using AcrossFunction = void (*)(const uint8_t* source, uint8_t* cache,
                                const AcrossTables& t);

// The vertical blend of two cache rows into a destination row of `bytes`
// bytes. Cache rows may be read up to their padded length; the destination
// is written only in its `bytes` bytes.
struct DownRow {
  const uint8_t* row0;  // blend of source row k0
  const uint8_t* row1;  // blend of source row k1
  uint8_t* dst;
  int32_t bytes;
  int32_t weight;   // four-byte path: wy, 0 .. 254; three-byte path: the integer weight
  double fraction;  // three-byte path: fy
  // Pair rows: row0 and row1 of the next destination row (of this one on
  // the last), whose lines are fetched while this one blends.
  const uint8_t* ahead0 = nullptr;
  const uint8_t* ahead1 = nullptr;
  bool stream = false;  // four-byte pair rows: a frame larger than the caches, written around them
};

using DownFunction = void (*)(const DownRow& row);

// The proven integer weight of the fraction 0.5 (trunc(d / 2) = sign(d) *
// (|d| >> 1)): every column of an exact 2:1 stretch blends with it.
constexpr uint16_t kHalfWeight = 32768;

// The kernels of one instruction set, filled member by member in its file;
// a null member is a case the set does not improve on (the level below
// serves it). The special rows are null below the level that has them.
struct LevelKernels {
  NearestRowFunction nearest24 = nullptr;
  NearestRowFunction nearest32 = nullptr;
  AcrossFunction across24 = nullptr;
  AcrossFunction across32 = nullptr;
  DownFunction down24 = nullptr;
  DownFunction down32 = nullptr;
  DownFunction down24Doubles = nullptr;  // three-byte rows whose integer weight is not proven
  bool nearestGathers = false;  // the nearest rows need the gather program
  bool acrossGathers = false;   // the across rows need it
  bool permutes = false;        // the four-byte nearest and across rows need the permute program
  bool across32Lanes16 = false;  // the four-byte across row reads lanes16 (else lanes8)
  bool acrossWide = false;  // the three-byte across row reads the wide window program

  // Special rows.
  // Four-byte nearest where column j takes source pixel p0 + 2j (an exact
  // 2:1 reduction), 8 or more columns, with pixel p0 + 2 * count - 1 still
  // in the source row.
  NearestRowFunction evenPixels32 = nullptr;
  // The three-byte form: 16 or more columns.
  NearestRowFunction evenPixels24 = nullptr;
  // Three-byte nearest over the window program.
  NearestRowFunction window24 = nullptr;
  // Three-byte nearest over the wide window program.
  NearestRowFunction wideWindow24 = nullptr;
  // Four-byte bilinear where every column from some column on blends two
  // neighbouring source pixels that follow the previous column's pair with
  // wx = 127 (an exact 2:1 reduction), on a plan where no two destination
  // rows share a source row: both source rows in one pass, no row cache.
  // The DownRow's row0 and row1 are the source rows at that column's c0,
  // `bytes` is 4 * columns (8 or more), and only the first 2 * bytes bytes
  // of each source row are read.
  DownFunction pairs32 = nullptr;
  // The three-byte form: every column from some column on blends source
  // pixels 2j and 2j + 1 past that column's c0 with the half weight, and
  // every row's weight is proven (the half weight runs without multiplies).
  // `bytes` is 3 * columns (48 or more); only the first 2 * bytes bytes of
  // each source row are read.
  DownFunction pairs24 = nullptr;
};

// Reference rows over the tables (scale_kernels_c.cpp): every member set
// but the special rows.
const LevelKernels* KernelsC();
// Null when this build has no rows for the set.
const LevelKernels* KernelsSSE2();
const LevelKernels* KernelsSSSE3();
const LevelKernels* KernelsAVX2();
const LevelKernels* KernelsAVX512();
template <>
const LevelKernels* LevelTable<LevelKernels>(SimdLevel level);

// Columns [first, last) of the blend across by the reference arithmetic
// (the three-byte one with the double fractions): the reference rows'
// bodies, and the repair of the columns that the gather rows leave out.
void Bilinear24AcrossColumns_C(const uint8_t* source, uint8_t* cache, const AcrossTables& t,
                               int32_t first, int32_t last);
void Bilinear32AcrossColumns_C(const uint8_t* source, uint8_t* cache, const AcrossTables& t,
                               int32_t first, int32_t last);

}  // namespace corvantis
