// One swscale context over a contender's frames: the pass that scales them
// on one thread and the release of the context.
#pragma once

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>

#include "bench/bench_workloads.h"

namespace corvantis::bench {

// A swscale context from `w`'s input to its output in the pixel format of
// `bytesPerPixel`, with `flags` and `threads` slice threads; null when
// swscale refuses.
inline SwsContext* SwscaleContext(const Workload& w, int32_t bytesPerPixel, int64_t flags,
                                  int threads) {
  const AVPixelFormat format = bytesPerPixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  SwsContext* context = sws_alloc_context();
  if (!context) return nullptr;
  av_opt_set_int(context, "srcw", w.inWidth, 0);
  av_opt_set_int(context, "srch", w.inHeight, 0);
  av_opt_set_int(context, "src_format", format, 0);
  av_opt_set_int(context, "dstw", w.outWidth, 0);
  av_opt_set_int(context, "dsth", w.outHeight, 0);
  av_opt_set_int(context, "dst_format", format, 0);
  av_opt_set_int(context, "sws_flags", flags, 0);
  av_opt_set_int(context, "threads", threads, 0);
  if (sws_init_context(context, nullptr, nullptr) < 0) {
    sws_freeContext(context);
    return nullptr;
  }
  return context;
}

// Sets `c->pass` and `c->release` (a contender with `frames`, `pass` and
// `release` members) for swscale with `flags`. False when swscale refuses.
template <typename Contender>
bool AttachSwscale(Contender* c, const Workload& w, int32_t bytesPerPixel, int64_t flags) {
  SwsContext* context = SwscaleContext(w, bytesPerPixel, flags, 1);
  if (!context) return false;
  const ResizePlan p = c->frames.plan;
  c->pass = [c, p, context] {
    const uint8_t* src[4] = {c->frames.in, nullptr, nullptr, nullptr};
    const int srcStride[4] = {p.inStride, 0, 0, 0};
    uint8_t* dst[4] = {c->frames.out, nullptr, nullptr, nullptr};
    const int dstStride[4] = {p.outStride, 0, 0, 0};
    sws_scale(context, src, srcStride, 0, p.inHeight, dst, dstStride);
  };
  c->release = [context] { sws_freeContext(context); };
  return true;
}

}  // namespace corvantis::bench
