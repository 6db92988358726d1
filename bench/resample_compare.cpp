// Our resampling filters (methods 12 to 14) beside the libraries that offer
// the same filter, anti-aliased when shrinking as ours are: swscale
// (bilinear, area, lanczos; accurate rounding), zimg (bilinear, lanczos),
// OpenCV INTER_AREA and libyuv's box filter. OpenCV's INTER_LINEAR and
// INTER_LANCZOS4 keep their support when shrinking, and libyuv's box filter
// is its bilinear one unless both axes shrink by 2 or more: those are timed
// for information and left out of the ratio. Same frames, one thread, every
// contender timed in turn over several rounds, the best of each kept.
// Prints a table of output megapixels per second, then per job
//   ratio JOB R1 R2 R3 R4 vs PEER1 PEER2 PEER3 PEER4
// with our ratio to the fastest peer on each workload, and its name.
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>
#include <libyuv/scale_rgb.h>
#include <zimg.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_workloads.h"
#include "bench/cpu_line.h"
#include "bench/swscale_pass.h"
#include "core/fast/cpu_features.h"
#include "core/fast/resample_tables.h"
#include "core/scale_method.h"

namespace corvantis::bench {
namespace {

enum class Filter { kLinear, kArea, kLanczos };

struct Job {
  const char* name;
  int32_t bytesPerPixel;
  Filter filter;
  ScaleMethod method;
};

constexpr Job kJobs[] = {
    {"rgb32-linear", 4, Filter::kLinear, kMethodLinear},
    {"rgb32-area", 4, Filter::kArea, kMethodArea},
    {"rgb32-lanczos", 4, Filter::kLanczos, kMethodLanczos3},
    {"rgb24-linear", 3, Filter::kLinear, kMethodLinear},
    {"rgb24-area", 3, Filter::kArea, kMethodArea},
    {"rgb24-lanczos", 3, Filter::kLanczos, kMethodLanczos3},
};

// The contenders; "ours" first, then the peers of the ratio, then the ones
// shown for information only.
const char* const kScalers[] = {"ours", "swscale", "zimg", "opencv-area", "libyuv-box",
                                "opencv-linear", "opencv-lanczos4"};
constexpr int kScalerCount = 7;
constexpr int kFirstInformational = 5;
constexpr int kLibyuvBox = 4;

// libyuv's box filter averages only when both axes shrink by 2 or more;
// otherwise it runs its bilinear rows (the same bytes as kFilterBilinear),
// which are no area filter: there it is shown for information only.
bool LibyuvBoxAverages(const Workload& w) {
  return 2 * w.outWidth <= w.inWidth && 2 * w.outHeight <= w.inHeight;
}

struct Contender {
  Frames frames;
  std::function<void()> pass;
  std::function<void()> release;
  double best = 0;  // output megapixels per second
  Contender(const Workload& w, int32_t bytesPerPixel) : frames(w, bytesPerPixel) {}
  ~Contender() {
    if (release) release();
  }
};

using Made = std::unique_ptr<Contender>;

Made MakeOurs(const Workload& w, const Job& job) {
  auto c = std::make_unique<Contender>(w, job.bytesPerPixel);
  auto tables = std::make_shared<ResampleTables>();
  if (!tables->Prepare(job.method, job.bytesPerPixel, c->frames.plan, DetectSimdLevel())) {
    return nullptr;
  }
  Contender* raw = c.get();
  c->pass = [raw, tables] { tables->Run(raw->frames.in, raw->frames.out, false); };
  return c;
}

Made MakeSwscale(const Workload& w, const Job& job) {
  auto c = std::make_unique<Contender>(w, job.bytesPerPixel);
  const int64_t flags = (job.filter == Filter::kLinear  ? SWS_BILINEAR
                         : job.filter == Filter::kArea ? SWS_AREA
                                                       : SWS_LANCZOS) |
                        SWS_ACCURATE_RND;
  if (!AttachSwscale(c.get(), w, job.bytesPerPixel, flags)) return nullptr;
  return c;
}

// zimg scales planes: the packed frame is split into planes by libyuv (its
// fastest rows), each plane scaled by one grey graph, and the planes merged
// back, all inside the timed pass.
struct ZimgState {
  zimg_filter_graph* graph = nullptr;
  std::vector<uint8_t> tmp;
  // zimg asks for 64-byte aligned planes and strides.
  std::vector<std::vector<uint8_t>> inPlanes, outPlanes;
  int inStride = 0, outStride = 0;
  static uint8_t* Aligned(std::vector<uint8_t>& v) {
    return v.data() + (64 - reinterpret_cast<uintptr_t>(v.data()) % 64) % 64;
  }
  ~ZimgState() {
    if (graph) zimg_filter_graph_free(graph);
  }
};

Made MakeZimg(const Workload& w, const Job& job) {
  if (job.filter == Filter::kArea) return nullptr;  // zimg has no area filter
  auto c = std::make_unique<Contender>(w, job.bytesPerPixel);
  auto z = std::make_shared<ZimgState>();
  zimg_image_format src, dst;
  zimg_image_format_default(&src, ZIMG_API_VERSION);
  zimg_image_format_default(&dst, ZIMG_API_VERSION);
  src.width = static_cast<unsigned>(w.inWidth);
  src.height = static_cast<unsigned>(w.inHeight);
  dst.width = static_cast<unsigned>(w.outWidth);
  dst.height = static_cast<unsigned>(w.outHeight);
  src.pixel_type = dst.pixel_type = ZIMG_PIXEL_BYTE;
  src.color_family = dst.color_family = ZIMG_COLOR_GREY;
  src.pixel_range = dst.pixel_range = ZIMG_RANGE_FULL;
  zimg_graph_builder_params params;
  zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
  params.resample_filter = job.filter == Filter::kLinear ? ZIMG_RESIZE_BILINEAR : ZIMG_RESIZE_LANCZOS;
  params.filter_param_a = 3;
  z->graph = zimg_filter_graph_build(&src, &dst, &params);
  size_t tmpSize = 0;
  if (!z->graph || zimg_filter_graph_get_tmp_size(z->graph, &tmpSize) != ZIMG_ERROR_SUCCESS) {
    return nullptr;
  }
  z->tmp.assign(tmpSize + 64, 0);
  const int planes = job.bytesPerPixel;
  z->inStride = (w.inWidth + 63) & ~63;
  z->outStride = (w.outWidth + 63) & ~63;
  for (int k = 0; k < planes; ++k) {
    z->inPlanes.emplace_back(static_cast<size_t>(z->inStride) * w.inHeight + 64);
    z->outPlanes.emplace_back(static_cast<size_t>(z->outStride) * w.outHeight + 64);
  }
  Contender* raw = c.get();
  const ResizePlan p = c->frames.plan;
  const Workload wl = w;
  c->pass = [raw, p, z, wl, planes] {
    uint8_t* in[4] = {};
    uint8_t* out[4] = {};
    for (int k = 0; k < planes; ++k) {
      in[k] = ZimgState::Aligned(z->inPlanes[static_cast<size_t>(k)]);
      out[k] = ZimgState::Aligned(z->outPlanes[static_cast<size_t>(k)]);
    }
    const int is = z->inStride, os = z->outStride;
    if (planes == 4) {
      libyuv::SplitARGBPlane(raw->frames.in, p.inStride, in[0], is, in[1], is, in[2], is, in[3],
                             is, wl.inWidth, wl.inHeight);
    } else {
      libyuv::SplitRGBPlane(raw->frames.in, p.inStride, in[0], is, in[1], is, in[2], is,
                            wl.inWidth, wl.inHeight);
    }
    uint8_t* tmp = z->tmp.data() + (64 - reinterpret_cast<uintptr_t>(z->tmp.data()) % 64) % 64;
    for (int k = 0; k < planes; ++k) {
      zimg_image_buffer_const s;
      zimg_image_buffer d;
      std::memset(&s, 0, sizeof s);
      std::memset(&d, 0, sizeof d);
      s.version = d.version = ZIMG_API_VERSION;
      s.plane[0].data = in[k];
      s.plane[0].stride = is;
      s.plane[0].mask = ZIMG_BUFFER_MAX;
      d.plane[0].data = out[k];
      d.plane[0].stride = os;
      d.plane[0].mask = ZIMG_BUFFER_MAX;
      zimg_filter_graph_process(z->graph, &s, &d, tmp, nullptr, nullptr, nullptr, nullptr);
    }
    if (planes == 4) {
      libyuv::MergeARGBPlane(out[0], os, out[1], os, out[2], os, out[3], os, raw->frames.out,
                             p.outStride, wl.outWidth, wl.outHeight);
    } else {
      libyuv::MergeRGBPlane(out[0], os, out[1], os, out[2], os, raw->frames.out, p.outStride,
                            wl.outWidth, wl.outHeight);
    }
  };
  return c;
}

Made MakeOpencv(const Workload& w, const Job& job, int interpolation) {
  auto c = std::make_unique<Contender>(w, job.bytesPerPixel);
  Contender* raw = c.get();
  const int type = job.bytesPerPixel == 4 ? CV_8UC4 : CV_8UC3;
  const ResizePlan p = c->frames.plan;
  c->pass = [raw, p, type, interpolation] {
    const cv::Mat src(p.inHeight, p.inWidth, type, raw->frames.in, static_cast<size_t>(p.inStride));
    cv::Mat dst(p.dstH, p.dstW, type, raw->frames.out, static_cast<size_t>(p.outStride));
    cv::resize(src, dst, cv::Size(p.dstW, p.dstH), 0, 0, interpolation);
  };
  return c;
}

Made MakeLibyuvBox(const Workload& w, const Job& job) {
  auto c = std::make_unique<Contender>(w, job.bytesPerPixel);
  Contender* raw = c.get();
  const ResizePlan p = c->frames.plan;
  if (job.bytesPerPixel == 4) {
    c->pass = [raw, p] {
      libyuv::ARGBScale(raw->frames.in, p.inStride, p.inWidth, p.inHeight, raw->frames.out,
                        p.outStride, p.dstW, p.dstH, libyuv::kFilterBox);
    };
  } else {
    c->pass = [raw, p] {
      libyuv::RGBScale(raw->frames.in, p.inStride, p.inWidth, p.inHeight, raw->frames.out,
                       p.outStride, p.dstW, p.dstH, libyuv::kFilterBox);
    };
  }
  return c;
}

Made Make(const std::string& scaler, const Workload& w, const Job& job) {
  const bool area = job.filter == Filter::kArea;
  if (scaler == "ours") return MakeOurs(w, job);
  if (scaler == "swscale") return MakeSwscale(w, job);
  if (scaler == "zimg") return MakeZimg(w, job);
  if (scaler == "opencv-area") return area ? MakeOpencv(w, job, cv::INTER_AREA) : nullptr;
  if (scaler == "libyuv-box") return area ? MakeLibyuvBox(w, job) : nullptr;
  if (scaler == "opencv-linear") {
    return job.filter == Filter::kLinear ? MakeOpencv(w, job, cv::INTER_LINEAR) : nullptr;
  }
  if (scaler == "opencv-lanczos4") {
    return job.filter == Filter::kLanczos ? MakeOpencv(w, job, cv::INTER_LANCZOS4) : nullptr;
  }
  return nullptr;
}

volatile uint8_t gSink;

// One timed round of a contender: as many passes as fit 0.1 s.
void TimeRound(Contender& c, const Workload& w) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  long passes = 0;
  double seconds = 0;
  do {
    c.pass();
    ++passes;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.1);
  gSink = c.frames.out[c.frames.outBytes / 2];
  c.best = std::max(c.best, static_cast<double>(passes) * OutputMegapixels(w) / seconds);
}

int Main() {
  cv::setNumThreads(0);
  constexpr int kRounds = 5;
  std::printf("\nResampling filters: CPU: %s; our rows: %s; single thread; output megapixels "
              "per second, best of %d rounds\n",
              CpuLine().c_str(), SimdLevelName(DetectSimdLevel()), kRounds);
  std::printf("%-14s %-3s", "job", "W");
  for (const char* s : kScalers) std::printf(" %9s", s);
  std::printf(" %12s %7s\n", "fastest peer", "ratio");
  std::vector<std::string> ratioLines;
  for (const Job& job : kJobs) {
    double ratio[kWorkloadCount];
    std::string peer[kWorkloadCount];
    for (int wi = 0; wi < kWorkloadCount; ++wi) {
      const Workload& w = kWorkloads[wi];
      Made c[kScalerCount];
      for (int k = 0; k < kScalerCount; ++k) {
        c[k] = Make(kScalers[k], w, job);
        if (c[k]) c[k]->pass();  // warm the caches
      }
      for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kScalerCount; ++k) {
          if (c[k]) TimeRound(*c[k], w);
        }
      }
      double fastest = 0;
      for (int k = 1; k < kFirstInformational; ++k) {
        if (k == kLibyuvBox && !LibyuvBoxAverages(w)) continue;
        if (c[k] && c[k]->best > fastest) {
          fastest = c[k]->best;
          peer[wi] = kScalers[k];
        }
      }
      ratio[wi] = fastest > 0 && c[0] ? c[0]->best / fastest : 0;
      std::printf("%-14s %-3s", job.name, w.name);
      for (int k = 0; k < kScalerCount; ++k) {
        if (c[k]) {
          std::printf(" %9.0f", c[k]->best);
        } else {
          std::printf(" %9s", "-");
        }
      }
      std::printf(" %12s %6.2fx\n", peer[wi].c_str(), ratio[wi]);
      std::fflush(stdout);
    }
    char line[256];
    std::snprintf(line, sizeof line, "ratio %s %.2f %.2f %.2f %.2f vs %s %s %s %s", job.name,
                  ratio[0], ratio[1], ratio[2], ratio[3], peer[0].c_str(), peer[1].c_str(),
                  peer[2].c_str(), peer[3].c_str());
    ratioLines.push_back(line);
  }
  std::printf("(opencv-linear and opencv-lanczos4 do not widen when shrinking, and libyuv-box is its\n"
              " bilinear filter unless both axes shrink by 2 or more: those are not in the ratio)\n\n");
  for (const std::string& l : ratioLines) std::printf("%s\n", l.c_str());
  return 0;
}

}  // namespace
}  // namespace corvantis::bench

int main() { return corvantis::bench::Main(); }
