#include "tools/resize_command.h"

#include <cstdio>

#include "tools/filter_loader.h"
#include "tools/frame_collector.h"
#include "tools/image_file.h"
#include "tools/options.h"
#include "tools/stream_command.h"

namespace corvantis::host {

void ReportError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), message.c_str());
  std::fflush(stderr);
}

// The has... members travel with their values so that a flag or method given as 0 stays distinct
// from one not given, for which the filter keeps its own setting.
FilterSettings SettingsFromOptions(const HostOptions& options) {
  FilterSettings settings;
  settings.hasSize = options.hasSize;
  settings.width = options.width;
  settings.height = options.height;
  settings.hasFlag = options.hasFlag;
  settings.flag = options.flag;
  settings.hasMethod = options.hasMethod;
  settings.method = options.method;
  settings.topDown = options.topDown;
  return settings;
}

bool KeepsFourthByte(const HostOptions& options) {
  // The platform's drawing methods but COLORONCOLOR clear the fourth byte of
  // a 32-bit frame; ours carry it through. Without --method the filter's
  // default (nearest) runs.
  if (!options.hasMethod) return true;
  const int32_t method = options.method;
  // Methods 8 and 10 to 14 give true; 9 and 7, for example, give false.
  return method == 8 || (method >= 10 && method <= 14);
}

int RunResize(const HostOptions& options) {
  // Written over its own input, a picture or a folder of frames would be
  // lost (a folder's frames read as the run writes among them).
  if (options.input != L"-" && options.output != L"-" &&
      IsSameFile(options.input, options.output)) {
    ReportError("IN and OUT are the same " +
                std::string(IsFolderPath(options.output) ? "folder" : "file") + " '" +
                PrintablePath(options.output) + "': the output would replace the input");
    return 2;
  }
  if (IsStreamPath(options.input) || IsStreamPath(options.output)) return RunStream(options);
  std::string error;
  Image input;
  if (!LoadImageFile(options.input, &input, &error)) {
    ReportError(error);
    return 1;
  }
  // Fail on a bad output name before any work.
  const std::wstring ext = ExtensionOf(options.output);
  if (ext != L".bmp" && ext != L".png") {
    ReportError("cannot write '" + PrintablePath(options.output) +
                "': the name must end in .bmp or .png");
    return 2;
  }
  FilterLoader loader;
  if (!loader.Open(options.dll, &error)) {
    ReportError(error);
    return 1;
  }
  FrameCollector collector;
  {
    ResizeGraph graph;
    if (!graph.Start(loader, SettingsFromOptions(options), input.width, input.height,
                     input.bytesPerPixel, kFrameDuration, &collector, &error)) {
      ReportError(error);
      return graph.SettingRefused() ? 2 : 1;
    }
    if (!graph.Push(input.pixels.data(), 0, kFrameDuration, &error)) {
      ReportError(error);
      return 1;
    }
    graph.Finish();
  }
  if (collector.Count() != 1) {
    ReportError("the graph delivered " + std::to_string(collector.Count()) +
                " frames for one picture");
    return 1;
  }
  Image output = collector.Latest();
  output.hasAlpha = input.hasAlpha && KeepsFourthByte(options);
  if (!SaveImageFile(options.output, output, &error)) {
    ReportError(error);
    return 1;
  }
  return 0;
}

}  // namespace corvantis::host
