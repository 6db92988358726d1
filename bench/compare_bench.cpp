// Our scalers beside the general-purpose libraries a user would pick
// instead (libyuv, swscale, OpenCV), and memcpy, on the same frames in the
// same run, single thread. Prints one table of output megapixels per second
// with our ratio to the fastest library, then one line per job:
//   ratio JOB R1 R2 R3 R4
// (over memcpy for identity). None of these libraries is linked into the
// filter or its tests.
#include <benchmark/benchmark.h>

#include <libyuv/scale_argb.h>
#include <libyuv/scale_rgb.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_workloads.h"
#include "bench/cpu_line.h"
#include "bench/swscale_pass.h"
#include "core/fast/cpu_features.h"
#include "core/fast/row_copy.h"
#include "core/fast/scale_tables.h"

namespace corvantis::bench {
namespace {

// One pixel size and filter pair; the name is both a table label and the first part of the
// benchmark's key.
struct Job {
  const char* name;
  int32_t bytesPerPixel;
  bool bilinear;
};

constexpr Job kJobs[] = {
    {"rgb32-nearest", 4, false},
    {"rgb32-bilinear", 4, true},
    {"rgb24-nearest", 3, false},
    {"rgb24-bilinear", 3, true},
};

// The contenders of a scaling job; "ours" first.
const char* const kScalers[] = {"ours", "libyuv", "swscale", "opencv", "opencv-exact"};

using Pass = std::function<void()>;

// Everything one timed pass needs, built outside the timing.
struct Contender {
  Frames frames;
  std::function<void()> pass;
  std::function<void()> release;
  explicit Contender(const Workload& w, int32_t bytesPerPixel) : frames(w, bytesPerPixel) {}
  // The body runs before the members are destroyed, so release can still use frames. The test
  // matters because calling an empty std::function throws.
  ~Contender() {
    if (release) release();
  }
};

// Prepares the tables once, outside the timing, so that a pass measures only Run. The result is
// null when Prepare finds no tables for the plan.
std::unique_ptr<Contender> MakeOurs(const Workload& w, const Job& job) {
  auto c = std::make_unique<Contender>(w, job.bytesPerPixel);
  auto tables = std::make_shared<ScaleTables>();
  if (!tables->Prepare(job.bilinear ? TableScaler::kBilinear : TableScaler::kNearest,
                       job.bytesPerPixel, c->frames.plan, DetectSimdLevel())) {
    return nullptr;
  }
  Contender* raw = c.get();
  // The pass is stored inside the contender, so it holds a plain pointer; an owning one would keep
  // the contender alive forever. The tables are in a shared_ptr because std::function needs a
  // callable that can be copied.
  c->pass = [raw, tables] { tables->Run(raw->frames.in, raw->frames.out, false); };
  return c;
}

std::unique_ptr<Contender> MakeLibyuv(const Workload& w, const Job& job) {
  auto c = std::make_unique<Contender>(w, job.bytesPerPixel);
  Contender* raw = c.get();
  const libyuv::FilterMode filter = job.bilinear ? libyuv::kFilterBilinear : libyuv::kFilterNone;
  const ResizePlan& p = c->frames.plan;
  // The pixel size picks the entry point: four bytes go to ARGBScale and three to RGBScale.
  if (job.bytesPerPixel == 4) {
    // Although p is a reference, capturing it by value copies the plan, so the pass does not
    // depend on this function's locals.
    c->pass = [raw, p, filter] {
      libyuv::ARGBScale(raw->frames.in, p.inStride, p.inWidth, p.inHeight,
                        raw->frames.out, p.outStride, p.dstW, p.dstH, filter);
    };
  } else {
    c->pass = [raw, p, filter] {
      libyuv::RGBScale(raw->frames.in, p.inStride, p.inWidth, p.inHeight,
                       raw->frames.out, p.outStride, p.dstW, p.dstH, filter);
    };
  }
  return c;
}

std::unique_ptr<Contender> MakeSwscale(const Workload& w, const Job& job) {
  auto c = std::make_unique<Contender>(w, job.bytesPerPixel);
  const int64_t flags = job.bilinear ? SWS_BILINEAR : SWS_POINT;
  // AttachSwscale gets the contender itself, and a failure there drops it like any other scaler
  // that cannot run the job.
  if (!AttachSwscale(c.get(), w, job.bytesPerPixel, flags)) return nullptr;
  return c;
}

// The exact flag matters only for nearest jobs; a bilinear job uses INTER_LINEAR whatever its
// value.
std::unique_ptr<Contender> MakeOpencv(const Workload& w, const Job& job, bool exact) {
  auto c = std::make_unique<Contender>(w, job.bytesPerPixel);
  Contender* raw = c.get();
  const int type = job.bytesPerPixel == 4 ? CV_8UC4 : CV_8UC3;
  const ResizePlan p = c->frames.plan;
  const int interpolation =
      job.bilinear ? cv::INTER_LINEAR : (exact ? cv::INTER_NEAREST_EXACT : cv::INTER_NEAREST);
  c->pass = [raw, p, type, interpolation] {
    // Both Mat headers wrap the frames' memory without copying pixels, so building them in each
    // pass costs little.
    const cv::Mat src(p.inHeight, p.inWidth, type, raw->frames.in,
                      static_cast<size_t>(p.inStride));
    cv::Mat dst(p.dstH, p.dstW, type, raw->frames.out, static_cast<size_t>(p.outStride));
    // The destination already has the requested size and type, so OpenCV writes straight into the
    // output frame. A mismatch would make it allocate a new buffer and leave the frame untouched.
    cv::resize(src, dst, cv::Size(p.dstW, p.dstH), 0, 0, interpolation);
  };
  return c;
}

std::unique_ptr<Contender> Make(const std::string& scaler, const Workload& w, const Job& job) {
  if (scaler == "ours") return MakeOurs(w, job);
  if (scaler == "libyuv") return MakeLibyuv(w, job);
  if (scaler == "swscale") return MakeSwscale(w, job);
  // A bilinear job has only one OpenCV run, listed under opencv-exact, so nothing is registered
  // here and its opencv column shows 0.
  if (scaler == "opencv") return job.bilinear ? nullptr : MakeOpencv(w, job, false);
  if (scaler == "opencv-exact") return MakeOpencv(w, job, !job.bilinear);
  return nullptr;
}

// Identity: the row copy the transform runs (the engine's) of an output-sized
// frame, and memcpy of its bytes.
std::unique_ptr<Contender> MakeCopy(const Workload& w, int32_t bytesPerPixel, bool ours) {
  // Input and output both take the output size, so W1 copies 1280x720 to 1280x720 and its rate is
  // in the same output pixels as the scaling jobs.
  const Workload same{w.name, w.outWidth, w.outHeight, w.outWidth, w.outHeight};
  auto c = std::make_unique<Contender>(same, bytesPerPixel);
  Contender* raw = c.get();
  const ResizePlan p = c->frames.plan;
  const size_t bytes = static_cast<size_t>(p.outStride) * static_cast<size_t>(p.outHeight);
  if (ours) {
    c->pass = [raw, p] {
      CopyRowsAt(DetectSimdLevel(), raw->frames.in, p.inStride, raw->frames.out, p.outStride,
                 static_cast<uint32_t>(std::min(p.inStride, p.outStride)), p.outHeight, false);
    };
  } else {
    c->pass = [raw, bytes] { std::memcpy(raw->frames.out, raw->frames.in, bytes); };
  }
  return c;
}

// Best throughput over the repetitions of each benchmark, by name. Prints
// only a dot per benchmark (the table comes at the end).
class Collector : public benchmark::BenchmarkReporter {
 public:
  // Returning false here would stop the library from running the benchmarks.
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as the standard deviation are not throughputs, so they must not compete
      // for the best value.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double seconds = run.real_accumulated_time;
      if (seconds <= 0) continue;
      // The accumulated time covers all iterations of the run: 200 iterations in 0.1 s give 2000
      // passes per second.
      const double perSecond = static_cast<double>(run.iterations) / seconds;
      // The function name is the registered name without the suffixes the library adds for
      // repetitions and timing, so it matches a key from NameOf. A new entry starts at 0.
      double& best = best_[run.run_name.function_name];
      best = std::max(best, perSecond);
    }
    std::fputc('.', stderr);
  }
  void Finalize() override { std::fputc('\n', stderr); }
  // Passes per second, or 0 when the benchmark did not run.
  double PassesPerSecond(const std::string& name) const {
    const auto it = best_.find(name);
    return it == best_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> best_;
};

// Registration and the tables both build their keys here, as in rgb32-nearest/W1/ours, so a lookup
// finds its result only while the two agree.
std::string NameOf(const char* job, const Workload& w, const char* who) {
  return std::string(job) + "/" + w.name + "/" + who;
}

// Runs five repetitions of at least 0.05 s each on wall-clock time, and Collector keeps the
// fastest. The lambda shares ownership of the contender, so its frames stay valid as long as the
// benchmark is registered.
void Register(const std::string& name, std::shared_ptr<Contender> contender) {
  benchmark::RegisterBenchmark(name.c_str(), [contender](benchmark::State& state) {
    for (auto _ : state) {
      contender->pass();
      // These two calls make the compiler treat the output as read, so the writes of a pass cannot
      // be dropped.
      benchmark::DoNotOptimize(contender->frames.out);
      benchmark::ClobberMemory();
    }
  })->Repetitions(5)->MinTime(0.05)->ReportAggregatesOnly(false)->UseRealTime();
}

int Main(int argc, char** argv) {
  cv::setNumThreads(0);  // OpenCV runs its functions sequentially
  benchmark::Initialize(&argc, argv);
  // The contenders live until the table is printed.
  std::vector<std::shared_ptr<Contender>> keep;
  for (const Job& job : kJobs) {
    for (const Workload& w : kWorkloads) {
      for (const char* scaler : kScalers) {
        std::shared_ptr<Contender> c = Make(scaler, w, job);
        // A combination without a contender is left unregistered; its rate later reads as 0 and
        // cannot become the fastest.
        if (!c) continue;
        keep.push_back(c);
        Register(NameOf(job.name, w, scaler), c);
      }
    }
  }
  for (int32_t bpp : {3, 4}) {
    const char* job = bpp == 3 ? "identity24" : "identity32";
    for (const Workload& w : kWorkloads) {
      for (bool ours : {true, false}) {
        std::shared_ptr<Contender> c = MakeCopy(w, bpp, ours);
        keep.push_back(c);
        Register(NameOf(job, w, ours ? "ours" : "memcpy"), c);
      }
    }
  }
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  // Turns passes into output megapixels: W1 writes 1280 x 720 = 0.9216 megapixels, so 1000 passes
  // per second print as 922.
  auto mpix = [&](const std::string& name, const Workload& w) {
    return collector.PassesPerSecond(name) * OutputMegapixels(w);
  };
  std::printf("\nCPU: %s; our rows: %s; single thread; output megapixels per second\n",
              CpuLine().c_str(), SimdLevelName(DetectSimdLevel()));
  std::printf("%-15s %-3s %9s %9s %9s %9s %12s %9s %7s\n", "job", "W", "ours", "libyuv",
              "swscale", "opencv", "opencv-exact", "fastest", "ratio");
  std::map<std::string, std::vector<double>> ratios;
  for (const Job& job : kJobs) {
    for (const Workload& w : kWorkloads) {
      // The row has one slot for each entry of kScalers, and the heading and the format string
      // below follow the same order. A new scaler needs a change in all of them.
      double row[5];
      double fastest = 0;
      for (int k = 0; k < 5; ++k) {
        row[k] = mpix(NameOf(job.name, w, kScalers[k]), w);
        // Slot 0 is ours and stays out of the maximum, so the ratio compares us with the libraries
        // alone.
        if (k > 0) fastest = std::max(fastest, row[k]);
      }
      // Rates of 1200 for ours and 1000 for the fastest library give 1.20. With no library result
      // the ratio is 0 instead of a division by zero.
      const double ratio = fastest > 0 ? row[0] / fastest : 0;
      ratios[job.name].push_back(ratio);
      std::printf("%-15s %-3s %9.0f %9.0f %9.0f %9.0f %12.0f %9.0f %6.2fx\n", job.name, w.name,
                  row[0], row[1], row[2], row[3], row[4], fastest, ratio);
    }
  }
  std::printf("%-15s %-3s %9s %9s %7s\n", "identity", "W", "ours", "memcpy", "ratio");
  std::vector<double> identity(kWorkloadCount, 0.0);
  // The order matters: job[8] is the first digit after "identity", so identity24 stores its ratio
  // and identity32 can then only lower it. Ratios of 1.05 and 0.98 leave 0.98.
  for (const char* job : {"identity24", "identity32"}) {
    for (int k = 0; k < kWorkloadCount; ++k) {
      const Workload& w = kWorkloads[k];
      const double ours = mpix(NameOf(job, w, "ours"), w);
      const double copy = mpix(NameOf(job, w, "memcpy"), w);
      const double ratio = copy > 0 ? ours / copy : 0;
      // The identity line reports the lower of the two pixel sizes.
      identity[static_cast<size_t>(k)] =
          job[8] == '2' ? ratio : std::min(identity[static_cast<size_t>(k)], ratio);
      std::printf("%-15s %-3s %9.0f %9.0f %6.2fx\n", job, w.name, ours, copy, ratio);
    }
  }
  std::printf("\n");
  for (const Job& job : kJobs) {
    // The table loop pushed one ratio per workload in the order of kWorkloads, so indexes 0 to 3
    // are W1 to W4.
    const std::vector<double>& r = ratios[job.name];
    std::printf("ratio %s %.2f %.2f %.2f %.2f\n", job.name, r[0], r[1], r[2], r[3]);
  }
  std::printf("ratio identity %.2f %.2f %.2f %.2f\n", identity[0], identity[1], identity[2],
              identity[3]);
  benchmark::Shutdown();
  return 0;
}

}  // namespace
}  // namespace corvantis::bench

int main(int argc, char** argv) { return corvantis::bench::Main(argc, argv); }
