/*
 * Runs the filter over one generated picture with fifteen methods under four flags, sets the
 * results in a labelled sheet and prints a table of times. RunDemo checks the output name and
 * opens the filter's DLL, then calls RunOne for the 60 pairs, which share the loader and the
 * picture while each gets a graph of its own. The first failure ends the command, so the sheet is
 * saved and the table printed only after the whole set has succeeded. It returns 2 for a wrong
 * output name, 1 for a later failure and 0 otherwise.
 */
#include "tools/demo_command.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/contact_sheet.h"
#include "tools/demo_picture.h"
#include "tools/filter_loader.h"
#include "tools/frame_collector.h"
#include "tools/image_file.h"
#include "tools/resize_command.h"
#include "tools/resize_graph.h"

namespace corvantis::host {
namespace {

constexpr int32_t kPictureWidth = 640;
constexpr int32_t kPictureHeight = 360;  // wider than the tiles, so the flags differ
constexpr int32_t kTileWidth = 200;
constexpr int32_t kTileHeight = 150;
constexpr int32_t kMethods = 15;
constexpr int32_t kFlags = 4;
constexpr int32_t kTimedFrames = 8;

// The index is the method number passed to the filter, so the order matters. Raising kMethods
// without adding a name would leave a null pointer at the end.
const char* const kMethodNames[kMethods] = {
    "GDIP DEFAULT",  "GDIP LOW",         "GDIP HIGH",       "GDIP BILINEAR",
    "GDIP BICUBIC",  "GDIP NEAREST",     "GDIP HQ BILINEAR", "GDIP HQ BICUBIC",
    "GDI COLORONCOLOR", "GDI HALFTONE",  "NEAREST",         "BILINEAR",
    "LINEAR",        "AREA",             "LANCZOS3"};
const char* const kFlagNames[kFlags] = {"STRETCH", "CROP", "LETTERBOX", "FILL"};

// One method under one flag: the last output frame and the mean time of a
// frame through the graph.
bool RunOne(FilterLoader& loader, const Image& picture, int32_t method, int32_t flag,
            Image* tile, double* msPerFrame, std::string* error) {
  FilterSettings settings;
  settings.hasSize = true;
  settings.width = kTileWidth;
  settings.height = kTileHeight;
  settings.hasFlag = true;
  settings.flag = flag;
  settings.hasMethod = true;
  settings.method = method;
  // Declared before the graph, which is given its address: locals are destroyed in reverse order,
  // so the collector outlives the graph.
  FrameCollector collector;
  ResizeGraph graph;
  if (!graph.Start(loader, settings, picture.width, picture.height, picture.bytesPerPixel,
                   kFrameDuration, &collector, error)) {
    return false;
  }
  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  // The first frame prepares the method's resources; time the ones after.
  if (!graph.Push(picture.pixels.data(), 0, kFrameDuration, error)) return false;
  QueryPerformanceCounter(&begin);
  for (int32_t i = 1; i <= kTimedFrames; ++i) {
    // Times carry on from the untimed frame, which covered 0 to one duration, so the stream has no
    // gap or overlap.
    if (!graph.Push(picture.pixels.data(), i * kFrameDuration, (i + 1) * kFrameDuration, error)) {
      return false;
    }
  }
  // Read before Finish, so that ending the stream does not count towards the mean.
  QueryPerformanceCounter(&end);
  graph.Finish();
  // The untimed first frame is collected as well, so 9 are expected for 8 timed ones.
  if (collector.Count() != kTimedFrames + 1) {
    *error = "the graph lost frames";
    return false;
  }
  *msPerFrame = 1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) /
                static_cast<double>(frequency.QuadPart) / kTimedFrames;
  *tile = collector.Latest();
  return true;
}

}  // namespace

int RunDemo(const HostOptions& options) {
  std::string error;
  if (ExtensionOf(options.output) != L".png") {
    ReportError("the contact sheet must be a .png file");
    return 2;
  }
  FilterLoader loader;
  if (!loader.Open(options.dll, &error)) {
    ReportError(error);
    return 1;
  }
  const Image picture = MakeDemoPicture(kPictureWidth, kPictureHeight);
  std::vector<std::string> rowLabels, columnLabels;
  for (int32_t m = 0; m < kMethods; ++m) rowLabels.push_back(std::to_string(m) + " " + kMethodNames[m]);
  for (int32_t f = 0; f < kFlags; ++f) columnLabels.push_back(std::to_string(f) + " " + kFlagNames[f]);
  ContactSheet sheet(kMethods, kFlags, kTileWidth, kTileHeight, rowLabels, columnLabels,
                     "CORVANTIS " + std::to_string(kPictureWidth) + "x" + std::to_string(kPictureHeight) +
                         " RGB24 TO " + std::to_string(kTileWidth) + "x" + std::to_string(kTileHeight));

  // Times are kept here and printed only after the sheet has been saved.
  double ms[kMethods][kFlags] = {};
  for (int32_t m = 0; m < kMethods; ++m) {
    for (int32_t f = 0; f < kFlags; ++f) {
      Image tile;
      if (!RunOne(loader, picture, m, f, &tile, &ms[m][f], &error)) {
        ReportError("method " + std::to_string(m) + ", flag " + std::to_string(f) + ": " + error);
        return 1;
      }
      sheet.Place(m, f, tile);
    }
  }
  if (!SaveImageFile(options.output, sheet.Sheet(), &error)) {
    ReportError(error);
    return 1;
  }
  std::printf("milliseconds per frame, %dx%d RGB24 to %dx%d, mean of %d frames\n",
              kPictureWidth, kPictureHeight, kTileWidth, kTileHeight, kTimedFrames);
  // The 22 columns of the heading match the rows below, where 2 digits, a space and 19 for the
  // name add up to the same. The flag headings must follow the order of kFlagNames.
  std::printf("%-22s %9s %9s %9s %9s\n", "method", "stretch", "crop", "letterbox", "fill");
  for (int32_t m = 0; m < kMethods; ++m) {
    std::printf("%2d %-19s", m, kMethodNames[m]);
    for (int32_t f = 0; f < kFlags; ++f) std::printf(" %9.3f", ms[m][f]);
    std::printf("\n");
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace corvantis::host
