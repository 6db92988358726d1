// Our frames on T threads (T = min(8, the processors this process may use))
// beside our own one thread, the memory roof on the same bands, and the
// threaded peers: OpenCV with cv::setNumThreads(T) and swscale with its
// `threads` option through its frame interface. Prints
//   threads T
//   ratio threads-JOB W1 R W4 R W5 R           (one-thread time / T-thread time)
//   roof-mt JOB W1 MPIX W4 MPIX W5 MPIX         (the roof's pass on T threads)
//   ratio mt-JOB-roof W1 R W4 R W5 R           (ours at T / roof at T)
//   ratio mt-JOB W1 R (PEER) ... vs PEER...    (fastest threaded peer's time / ours)
//   ratio threads-small JOB R                  (W3: automatic count / one thread)
// Each figure is the best of rounds taken in turn, so that a shared
// machine's load falls on all of them alike.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_workloads.h"
#include "bench/pass_timing.h"
#include "bench/roof_stream.h"
#include "bench/swscale_pass.h"
#include "bench/transform_pass.h"
#include "core/frame_bands.h"
#include "core/scale_method.h"
#include "core/std_band_pool.h"

namespace corvantis::bench {
namespace {

volatile uint8_t gSink;

const Workload kLarge[] = {kWorkloads[0], kWorkloads[3], kW5};

int32_t UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// The roof's pass on the same bands as ours, each band a plan of its rows.
class BandedRoof final : public BandWork {
 public:
  BandedRoof(const Frames& f, int32_t bpp, RoofReads reads, int32_t bands, bool streamed)
      : f_(f), pass_(RoofFor(DetectSimdLevel(), streamed)) {
    const RoofPlan whole = MakeRoofPlan(f.plan, bpp, reads);
    for (int32_t b = 0; b < bands; ++b) {
      const int32_t y0 = BandEdge(f.plan.dstH, bands, b), y1 = BandEdge(f.plan.dstH, bands, b + 1);
      RoofPlan roof = whole;
      roof.first.assign(whole.first.begin() + y0, whole.first.begin() + y1 + 1);
      ResizePlan plan = f.plan;
      plan.dstY += y0;
      plan.dstH = y1 - y0;
      roofs_.push_back(roof);
      plans_.push_back(plan);
    }
  }
  bool runs() const { return pass_ != nullptr; }
  void RunBand(int32_t band) override {
    pass_(roofs_[static_cast<size_t>(band)], plans_[static_cast<size_t>(band)], f_.in, f_.out);
  }
  int32_t bands() const { return static_cast<int32_t>(roofs_.size()); }

 private:
  const Frames& f_;
  RoofFunction pass_;
  std::vector<RoofPlan> roofs_;
  std::vector<ResizePlan> plans_;
};

struct Job {
  const char* name;
  int32_t bpp;
  ScaleMethod method;
  int opencv;       // cv::INTER_*
  const char* opencvName;
  int swscale;      // SWS_*
  const char* swscaleName;
};

const Job kJobs[] = {
    {"rgb32-nearest", 4, kMethodNearest, cv::INTER_NEAREST, "opencv-nearest", SWS_POINT, "swscale-point"},
    {"rgb32-bilinear", 4, kMethodBilinear, cv::INTER_LINEAR, "opencv-linear", SWS_BILINEAR, "swscale-bilinear"},
    {"rgb32-linear", 4, kMethodLinear, cv::INTER_LINEAR, "opencv-linear", SWS_BILINEAR, "swscale-bilinear"},
    {"rgb32-area", 4, kMethodArea, cv::INTER_AREA, "opencv-area", SWS_AREA, "swscale-area"},
    {"rgb32-lanczos", 4, kMethodLanczos3, cv::INTER_LANCZOS4, "opencv-lanczos4", SWS_LANCZOS, "swscale-lanczos"},
    {"rgb24-nearest", 3, kMethodNearest, cv::INTER_NEAREST, "opencv-nearest", SWS_POINT, "swscale-point"},
    {"rgb24-bilinear", 3, kMethodBilinear, cv::INTER_LINEAR, "opencv-linear", SWS_BILINEAR, "swscale-bilinear"},
    {"rgb24-linear", 3, kMethodLinear, cv::INTER_LINEAR, "opencv-linear", SWS_BILINEAR, "swscale-bilinear"},
    {"rgb24-area", 3, kMethodArea, cv::INTER_AREA, "opencv-area", SWS_AREA, "swscale-area"},
    {"rgb24-lanczos", 3, kMethodLanczos3, cv::INTER_LANCZOS4, "opencv-lanczos4", SWS_LANCZOS, "swscale-lanczos"},
};

// swscale with `threads` slice threads over frames of our own buffers.
class ThreadedSwscale {
 public:
  ThreadedSwscale(const Workload& w, Frames& f, int32_t bpp, int flags, int threads) {
    const AVPixelFormat format = bpp == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    context_ = SwscaleContext(w, bpp, flags, threads);
    if (!context_) return;
    src_ = Wrap(f.in, f.inBytes, w.inWidth, w.inHeight, f.plan.inStride, format);
    dst_ = Wrap(f.out, f.outBytes, w.outWidth, w.outHeight, f.plan.outStride, format);
  }
  ~ThreadedSwscale() {
    av_frame_free(&src_);
    av_frame_free(&dst_);
    sws_freeContext(context_);
  }
  bool runs() const { return context_ && src_ && dst_; }
  void Run() { sws_scale_frame(context_, dst_, src_); }

 private:
  // A frame over our buffer: a buffer reference that frees nothing, so
  // swscale writes where the other contenders do.
  static AVFrame* Wrap(uint8_t* data, size_t bytes, int width, int height, int stride,
                       AVPixelFormat format) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->buf[0] = av_buffer_create(data, static_cast<int>(bytes), [](void*, uint8_t*) {},
                                     nullptr, 0);
    frame->data[0] = data;
    frame->linesize[0] = stride;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    return frame;
  }
  SwsContext* context_ = nullptr;
  AVFrame* src_ = nullptr;
  AVFrame* dst_ = nullptr;
};

int Main() {
  const int32_t processors = UsableProcessors();
  const int32_t threads = std::min(kMaxAutoBands, processors);
  std::printf("threads %d\n", threads);
  cv::setNumThreads(threads);
  StdBandPool pool;
  for (const Job& job : kJobs) {
    std::string speedup = "ratio threads-" + std::string(job.name);
    std::string roofLine = "roof-mt " + std::string(job.name);
    std::string roofRatio = "ratio mt-" + std::string(job.name) + "-roof";
    std::string peerLine = "ratio mt-" + std::string(job.name);
    for (const Workload& w : kLarge) {
      Frames f(w, job.bpp);
      TransformPass one(w, f, job.bpp, job.method, &pool, processors, 1);
      TransformPass many(w, f, job.bpp, job.method, &pool, processors, threads);
      const RoofReads reads =
          job.method == kMethodNearest ? RoofReads::kNearestRows : RoofReads::kRectangle;
      BandedRoof cached(f, job.bpp, reads, threads, false);
      BandedRoof streamed(f, job.bpp, reads, threads, true);
      cv::Mat src(w.inHeight, w.inWidth, job.bpp == 4 ? CV_8UC4 : CV_8UC3, f.in,
                  static_cast<size_t>(f.plan.inStride));
      cv::Mat dst(w.outHeight, w.outWidth, job.bpp == 4 ? CV_8UC4 : CV_8UC3, f.out,
                  static_cast<size_t>(f.plan.outStride));
      ThreadedSwscale sws(w, f, job.bpp, job.swscale, threads);
      const std::vector<double> t = BestInTurn(
          {[&] { one.Run(); }, [&] { many.Run(); },
           cached.runs() ? std::function<void()>([&] { pool.Run(threads, cached); }) : nullptr,
           streamed.runs() ? std::function<void()>([&] { pool.Run(threads, streamed); }) : nullptr,
           [&] { cv::resize(src, dst, dst.size(), 0, 0, job.opencv); },
           sws.runs() ? std::function<void()>([&] { sws.Run(); }) : nullptr},
          3);
      gSink = f.out[f.outBytes / 2];
      const double roof = std::min(t[2], t[3]);
      const bool opencvFaster = t[4] <= t[5];
      const double peer = opencvFaster ? t[4] : t[5];
      char text[160];
      std::snprintf(text, sizeof text, " %s %.2f", w.name, t[0] / t[1]);
      speedup += text;
      std::snprintf(text, sizeof text, " %s %.0f", w.name, OutputMegapixels(w) / roof);
      roofLine += text;
      std::snprintf(text, sizeof text, " %s %.2f", w.name, roof / t[1]);
      roofRatio += text;
      std::snprintf(text, sizeof text, " %s %.2f (%s)", w.name, peer / t[1],
                    opencvFaster ? job.opencvName : job.swscaleName);
      peerLine += text;
      if (many.bands() != threads) {
        std::printf("note %s %s ran %d bands\n", job.name, w.name, many.bands());
      }
    }
    peerLine += std::string(" vs ") + job.opencvName + ", " + job.swscaleName + " at T threads";
    std::printf("%s\n%s\n%s\n%s\n", speedup.c_str(), roofLine.c_str(), roofRatio.c_str(),
                peerLine.c_str());
    std::fflush(stdout);
  }
  for (const Job& job : kJobs) {
    const Workload& w = kWorkloads[2];
    Frames f(w, job.bpp);
    TransformPass one(w, f, job.bpp, job.method, &pool, processors, 1);
    TransformPass automatic(w, f, job.bpp, job.method, &pool, processors, 0);
    const std::vector<double> t = BestInTurn({[&] { one.Run(); }, [&] { automatic.Run(); }}, 5);
    std::printf("ratio threads-small %s %.2f (%d band%s)\n", job.name, t[0] / t[1],
                automatic.bands(), automatic.bands() == 1 ? "" : "s");
  }
  return 0;
}

}  // namespace
}  // namespace corvantis::bench

int main() { return corvantis::bench::Main(); }
