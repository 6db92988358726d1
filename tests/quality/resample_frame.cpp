// A small native command over the core for the quality script: scales one
// raw frame with a method and a flag through the transform's own plan and
// tables, writes the raw output frame and prints the plan.
//   resample_frame METHOD BPP IN_W IN_H OUT_W OUT_H FLAG IN.raw OUT.raw
// Input rows are packed (IN_W * BPP bytes each, padded to 4 as the core
// expects); output rows are packed, OUT_W * BPP bytes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/fast/resample_tables.h"
#include "core/frame_bounds.h"
#include "core/resize_plan.h"

namespace {

bool ReadFile(const char* path, std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return got == bytes.size();
}

bool WriteFile(const char* path, const std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const size_t put = std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0 && put == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvantis;
  if (argc != 10) {
    std::fprintf(stderr, "usage: resample_frame METHOD BPP IN_W IN_H OUT_W OUT_H FLAG IN OUT\n");
    return 2;
  }
  const int method = std::atoi(argv[1]), bpp = std::atoi(argv[2]);
  const int inW = std::atoi(argv[3]), inH = std::atoi(argv[4]);
  const int outW = std::atoi(argv[5]), outH = std::atoi(argv[6]), flag = std::atoi(argv[7]);
  if (!IsResampleMethod(method) || (bpp != 3 && bpp != 4) || inW <= 0 || inH <= 0 ||
      outW <= 0 || outH <= 0 || inW > 16384 || inH > 16384 || outW > 16384 || outH > 16384) {
    std::fprintf(stderr, "resample_frame: bad arguments\n");
    return 2;
  }
  const ResizePlan plan = ComputeResizePlan(inW, inH, static_cast<uint16_t>(8 * bpp), inW, outW,
                                            outH, bpp * outW, flag);
  std::vector<unsigned char> packed(static_cast<size_t>(inW) * inH * bpp);
  if (!ReadFile(argv[8], packed)) {
    std::fprintf(stderr, "resample_frame: cannot read %s\n", argv[8]);
    return 1;
  }
  std::vector<unsigned char> in(static_cast<size_t>(plan.inStride) * inH, 0);
  for (int y = 0; y < inH; ++y) {
    for (size_t b = 0; b < static_cast<size_t>(inW) * bpp; ++b) {
      in[static_cast<size_t>(y) * plan.inStride + b] = packed[static_cast<size_t>(y) * inW * bpp + b];
    }
  }
  std::vector<unsigned char> out(static_cast<size_t>(plan.outStride) * outH, 0);
  ResampleTables tables;
  if (!tables.Prepare(method, bpp, plan, DetectSimdLevel()) ||
      !ScaleFitsBuffers(plan, bpp, static_cast<int64_t>(in.size()), static_cast<int64_t>(out.size()))) {
    std::fprintf(stderr, "resample_frame: the filters do not serve this plan\n");
    return 1;
  }
  tables.Run(in.data(), out.data(), false);
  if (!WriteFile(argv[9], out)) {
    std::fprintf(stderr, "resample_frame: cannot write %s\n", argv[9]);
    return 1;
  }
  std::printf("plan %d %d %d %d %d %d %d %d rows %s\n", plan.srcX, plan.srcY, plan.srcW,
              plan.srcH, plan.dstX, plan.dstY, plan.dstW, plan.dstH,
              SimdLevelName(DetectSimdLevel()));
  return 0;
}
