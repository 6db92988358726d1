#include "tools/stream_command.h"

#include "core/frame_format.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/filter_loader.h"
#include "tools/frame_collector.h"
#include "tools/raw_stream.h"
#include "tools/shared_frames.h"
#include "tools/stage_timer.h"
#include "tools/image_file.h"
#include "tools/resize_command.h"
#include "tools/resize_graph.h"

namespace corvantis::host {
namespace {

bool EndsWithSlash(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// "out/" and "a.png" give "out/a.png"; "out" gives "out\a.png".
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  return EndsWithSlash(folder) ? folder + name : folder + L"\\" + name;
}

// Orders "frame2" before "frame10": runs of digits compare by value.
bool NaturalLess(const std::wstring& a, const std::wstring& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (iswdigit(a[i]) && iswdigit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && iswdigit(a[ei])) ++ei;
      while (ej < b.size() && iswdigit(b[ej])) ++ej;
      std::wstring da = a.substr(i, ei - i), db = b.substr(j, ej - j);
      // Without leading zeros the longer run is the larger value, so no run has to fit an integer:
      // "007" becomes "7" and sorts before "10". In a run of zeros nothing else is found, and min
      // turns npos into the whole length, which leaves an empty string.
      da.erase(0, std::min(da.find_first_not_of(L'0'), da.size()));
      db.erase(0, std::min(db.find_first_not_of(L'0'), db.size()));
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      // Equal values may have runs of different length, so each index skips its own: "f01a" and
      // "f1b" are decided by "a" and "b".
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  // At least one name is used up here, and the one with nothing left comes first. "f1" and "f01"
  // both end together and count as equal.
  return a.size() - i < b.size() - j;
}

// The picture files of a folder (BMP, PNG, JPEG), in frame order.
bool ListFrames(const std::wstring& folder, std::vector<std::wstring>* names, std::string* error) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(JoinPath(folder, L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    *error = "cannot list the folder '" + PrintablePath(folder) + "'";
    return false;
  }
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring ext = ExtensionOf(found.cFileName);
    if (ext == L".bmp" || ext == L".png" || ext == L".jpg" || ext == L".jpeg") {
      names->push_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The search promises no useful order, so this sort decides which picture is frame 1.
  std::sort(names->begin(), names->end(), NaturalLess);
  // Success means at least one name, which lets RunStream use names[0] without a check.
  if (names->empty()) {
    *error = "the folder '" + PrintablePath(folder) + "' holds no BMP, PNG or JPEG frames";
    return false;
  }
  return true;
}

// A console is a character device, while a pipe or a disk file is not, so redirected output gets
// no running line.
bool StderrIsTerminal() {
  return GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}

double SecondsBetween(const LARGE_INTEGER& begin, const LARGE_INTEGER& end,
                      const LARGE_INTEGER& frequency) {
  return static_cast<double>(end.QuadPart - begin.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// Frames per second on a terminal, at most a few times a second, and one
// summary line at the end of a run of more than one frame.
class Progress {
 public:
  Progress() : enabled_(StderrIsTerminal()) {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&begin_);
    // Equal values also mean that no running line has been printed yet; End depends on that.
    last_ = begin_;
  }
  void Frame(int32_t done) {
    if (!enabled_) return;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // A quarter of the ticks in a second, so at most four lines a second. Calls that return here
    // leave last_ alone, and the wait counts from the last line printed.
    if (now.QuadPart - last_.QuadPart < frequency_.QuadPart / 4) return;
    last_ = now;
    const double seconds = SecondsBetween(begin_, now, frequency_);
    std::fprintf(stderr, "\r%d frames, %.1f fps   ", done, seconds > 0 ? done / seconds : 0.0);
    std::fflush(stderr);
  }
  void End(int32_t done) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Overwrites the running line with 40 blanks so the summary starts on an empty line.
    if (enabled_ && last_.QuadPart != begin_.QuadPart) std::fprintf(stderr, "\r%40s\r", "");
    // The summary does not depend on enabled_: it is printed to a redirected standard error too.
    if (done > 1) {
      const double seconds = SecondsBetween(begin_, now, frequency_);
      std::fprintf(stderr, "%s: %d frames in %.2f s, %.1f fps\n", ProgramName().c_str(), done,
                   seconds, seconds > 0 ? done / seconds : 0.0);
    }
    std::fflush(stderr);
  }

 private:
  const bool enabled_;
  LARGE_INTEGER frequency_, begin_, last_;
};

// Where the frames go: standard output (rows in display order, packed, as
// ffmpeg's rawvideo reads them) or numbered files in a folder.
class StreamWriter : public FrameConsumer {
 public:
  StreamWriter(bool hasAlpha, const std::wstring& folder, const std::wstring& extension,
               StageTimer* timer, const SharedFrames* shared)
      : hasAlpha_(hasAlpha), folder_(folder), extension_(extension),
        timer_(timer), out_(GetStdHandle(STD_OUTPUT_HANDLE)), shared_(shared) {}

  HRESULT OnFrame(const uint8_t* data, const FrameShape& shape, bool topDown,
                  REFERENCE_TIME start, REFERENCE_TIME stop, bool timed) override {
    const size_t rowBytes = static_cast<size_t>(shape.width) * static_cast<size_t>(shape.bytesPerPixel);
    const int32_t height = shape.height;
    const REFERENCE_TIME expected = static_cast<REFERENCE_TIME>(count_) * kFrameDuration;
    if (!timed || start != expected || stop != expected + kFrameDuration) {
      error_ = "frame " + std::to_string(count_ + 1) + " lost its time stamps in the graph";
      return E_FAIL;
    }
    if (folder_.empty()) {
      // Raw output asks the filter for top-down frames: rows already in
      // display order, written as they are. A frame of the other kind (a
      // type the filter changed) is refused, not turned over here.
      StageTimer::Scope scope(timer_, Stage::kWrite);
      const size_t frameBytes = rowBytes * static_cast<size_t>(height);
      if (!topDown) {
        error_ = "frame " + std::to_string(count_ + 1) + " came bottom-up, not top-down as asked";
        return E_FAIL;
      }
      if (shared_ && shared_->IsOpen()) {
        // Into the slot the frame came in; then its number.
        std::memcpy(shared_->Output(), data, frameBytes);
        if (!shared_->Answer(out_)) {
          error_ = "cannot write to standard output";
          return E_FAIL;
        }
      } else if (!out_.WriteFull(data, frameBytes)) {
        error_ = "cannot write to standard output";
        return E_FAIL;
      }
    } else {
      Image frame;
      frame.width = shape.width;
      frame.height = height;
      frame.bytesPerPixel = shape.bytesPerPixel;
      frame.stride = static_cast<int32_t>(rowBytes);
      frame.topDown = topDown;
      frame.hasAlpha = hasAlpha_;
      frame.pixels.assign(data, data + rowBytes * static_cast<size_t>(height));
      wchar_t name[32];
      std::swprintf(name, 32, L"frame_%06d%ls", count_ + 1, extension_.c_str());
      if (!SaveImageFile(JoinPath(folder_, name), frame, &error_)) return E_FAIL;
    }
    ++count_;
    return S_OK;
  }
  int32_t Count() const { return count_; }
  const std::string& Error() const { return error_; }

 private:
  const bool hasAlpha_;  // frames written as pictures keep their alpha
  const std::wstring folder_;
  const std::wstring extension_;
  StageTimer* const timer_;
  RawOutput out_;
  const SharedFrames* const shared_;  // null or closed: frames go whole
  int32_t count_ = 0;
  std::string error_;
};

const char* FormatName(RawFormat format) { return format == RawFormat::kRgb32 ? "bgra" : "bgr24"; }

// Raw frames from standard input: each read whole (display order, packed)
// and written into the sample bottom-up with its rows 4-byte aligned.
class RawFrameReader : public FrameFiller {
 public:
  RawFrameReader(const HostOptions& options, StageTimer* timer, SharedFrames* shared)
      : input_(GetStdHandle(STD_INPUT_HANDLE)),
        shared_(shared),
        timer_(timer),
        width_(options.inputWidth),
        height_(options.inputHeight),
        bytesPerPixel_(options.format == RawFormat::kRgb32 ? 4 : 3),
        fits_(ImageFits(width_, height_, bytesPerPixel_)),
        rowBytes_(fits_ ? static_cast<size_t>(width_) * bytesPerPixel_ : 0),
        frameBytes_(rowBytes_ * static_cast<size_t>(fits_ ? height_ : 0)),
        format_(FormatName(options.format)),
        prefetch_(GetStdHandle(STD_INPUT_HANDLE), frameBytes_) {}

  // Whether frames of --input-size may be held at all; nothing else may be
  // asked of a reader whose frames do not fit.
  bool Fits() const { return fits_; }
  // Starts reading ahead. False when out of memory.
  bool Start() { return shared_->IsOpen() || prefetch_.Start(); }

  // A file whose length is not a whole number of frames is refused before
  // the first frame; an empty one says so.
  bool CheckLength(std::string* error) const {
    if (shared_->IsOpen()) return true;  // slot numbers, not frames
    const int64_t length = input_.RemainingBytes();
    if (length < 0) return true;
    if (length == 0) {
      *error = "standard input held no frames (" + FrameText() + ")";
      return false;
    }
    if (static_cast<uint64_t>(length) % frameBytes_ != 0) {
      *error = "standard input holds " + std::to_string(length) +
               " bytes, not a whole number of frames (" + FrameText() +
               "): check --input-size and --format";
      return false;
    }
    return true;
  }

  // Reads the next frame. False at the end of the stream, with `error` set
  // when it ended inside a frame or held nothing at all.
  bool Next(int32_t frameNumber, std::string* error) {
    StageTimer::Scope scope(timer_, Stage::kRead);
    if (shared_->IsOpen()) {
      if (shared_->NextSlot(input_, error)) {
        packed_ = shared_->Input();
        return true;
      }
      if (error->empty() && frameNumber == 1) *error = "standard input named no frames";
      return false;
    }
    size_t got = 0;
    bool failed = false;
    packed_ = prefetch_.Next(&got, &failed);
    if (got == frameBytes_) return true;
    if (failed) {
      *error = "cannot read standard input";
    } else if (got > 0) {
      *error = "standard input ended inside frame " + std::to_string(frameNumber) + " after " +
               std::to_string(got) + " of its bytes (" + FrameText() +
               "): check --input-size and --format";
    } else if (frameNumber == 1) {
      *error = "standard input held no frames (" + FrameText() + ")";
    }
    return false;
  }

  bool Fill(uint8_t* buffer, int32_t bytes) override {
    StageTimer::Scope scope(timer_, Stage::kCopyIn);
    const size_t stride = static_cast<size_t>(DibStride(8 * bytesPerPixel_, width_));
    if (static_cast<size_t>(bytes) != stride * static_cast<size_t>(height_)) return false;
    for (int32_t y = 0; y < height_; ++y) {
      uint8_t* row = buffer + static_cast<size_t>(height_ - 1 - y) * stride;
      std::memcpy(row, packed_ + static_cast<size_t>(y) * rowBytes_, rowBytes_);
      // The row's padding bytes belong to no pixel; keep them defined.
      std::memset(row + rowBytes_, 0, stride - rowBytes_);
    }
    return true;
  }

  // One profile line on the reads behind the frames, when profiling.
  void ReportReads() const {
    if (GetEnvironmentVariableW(L"CORVANTIS_PROFILE", nullptr, 0) == 0) return;
    const uint64_t calls = prefetch_.Calls(), bytes = prefetch_.BytesRead();
    // Also keeps the average below from dividing by zero.
    if (calls == 0) return;
    std::fprintf(stderr, "profile: input read in %llu calls, %.1f KiB a call\n",
                 static_cast<unsigned long long>(calls),
                 static_cast<double>(bytes) / 1024.0 / static_cast<double>(calls));
  }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BytesPerPixel() const { return bytesPerPixel_; }
  size_t FrameBytes() const { return frameBytes_; }

 private:
  std::string FrameText() const {
    return std::to_string(frameBytes_) + " bytes per frame of " + std::to_string(width_) + "x" +
           std::to_string(height_) + " " + format_;
  }

  RawInput input_;
  SharedFrames* const shared_;
  StageTimer* const timer_;
  const int32_t width_, height_, bytesPerPixel_;
  const bool fits_;
  const size_t rowBytes_, frameBytes_;  // 0 when the frames do not fit
  const char* const format_;
  FramePrefetcher prefetch_;
  const uint8_t* packed_ = nullptr;  // the frame read last
};

// Our frame names: "frame_" and six digits, with the extension of a picture
// that a folder of frames is read by. The number, or 0 for any other name.
int32_t FrameNumberOf(const std::wstring& name) {
  const std::wstring ext = ExtensionOf(name);
  if (ext != L".bmp" && ext != L".png" && ext != L".jpg" && ext != L".jpeg") return 0;
  if (name.size() != 12 + ext.size() || name.compare(0, 6, L"frame_") != 0) return 0;
  int32_t number = 0;
  for (size_t i = 6; i < 12; ++i) {
    if (!iswdigit(name[i])) return 0;
    number = number * 10 + (name[i] - L'0');
  }
  return number;
}

// Frames in the folder that this run did not write (of an earlier, longer
// run, of another extension, or the user's own) would read as part of this
// run's: they are left as they are, and the user is told how many there are.
void WarnOfOtherFrames(const std::wstring& folder, int32_t written, const std::wstring& extension) {
  int32_t others = 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(JoinPath(folder, L"frame_*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const int32_t number = FrameNumberOf(found.cFileName);
    if (number > 0 && (number > written || ExtensionOf(found.cFileName) != extension)) ++others;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  if (others == 0) return;
  std::fprintf(stderr,
               "%s: warning: '%s' also holds %d frame files that this run did not write; they "
               "were left as they are\n",
               ProgramName().c_str(), PrintablePath(folder).c_str(), others);
}

}  // namespace

bool IsFolderPath(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsStreamPath(const std::wstring& path) {
  return path == L"-" || EndsWithSlash(path) || IsFolderPath(path);
}

int RunStream(const HostOptions& options) {
  std::string error;
  const bool rawIn = options.input == L"-";
  const bool rawOut = options.output == L"-";
  const std::wstring outExtension = ExtensionOf(options.output);
  if (!rawOut && (rawIn || IsFolderPath(options.input)) && !IsFolderPath(options.output) &&
      (outExtension == L".bmp" || outExtension == L".png")) {
    ReportError("frames from a stream go to a folder or to - (standard output), not to '" +
                PrintablePath(options.output) + "'");
    return 2;
  }
  StageTimer timer;
  SharedFrames shared;
  RawFrameReader raw(options, &timer, &shared);
  std::vector<std::wstring> names;
  Image frame;
  int32_t width = 0, height = 0, bytesPerPixel = 0;
  if (rawIn) {
    // The size is checked first, then the length of a file, before anything
    // is read from it.
    const std::string tooLarge = "--input-size " + std::to_string(options.inputWidth) + "x" +
                                 std::to_string(options.inputHeight) + " is too large to allocate";
    if (!raw.Fits()) {
      ReportError(tooLarge);
      return 2;
    }
    if (!options.sharedFrames.empty()) {
      const size_t outBytes = size_t(options.width) * size_t(options.height) *
                              size_t(raw.BytesPerPixel());
      if (!shared.Open(options.sharedFrames, options.slots, raw.FrameBytes(), outBytes, &error)) {
        ReportError(error);
        return 1;
      }
    }
    if (!raw.CheckLength(&error)) {
      ReportError(error);
      return 1;
    }
    if (!raw.Start()) {
      ReportError(tooLarge);
      return 2;
    }
    if (!raw.Next(1, &error)) {
      ReportError(error);
      return 1;
    }
    width = raw.Width();
    height = raw.Height();
    bytesPerPixel = raw.BytesPerPixel();
  } else {
    if (IsFolderPath(options.input)) {
      if (!ListFrames(options.input, &names, &error)) {
        ReportError(error);
        return 1;
      }
      if (!LoadImageFile(JoinPath(options.input, names[0]), &frame, &error)) {
        ReportError(error);
        return 1;
      }
    } else if (!LoadImageFile(options.input, &frame, &error)) {
      ReportError(error);
      return 1;
    }
    width = frame.width;
    height = frame.height;
    bytesPerPixel = frame.bytesPerPixel;
  }

  const std::wstring extension =
      !names.empty() && ExtensionOf(names[0]) == L".bmp" ? L".bmp" : L".png";

  FilterLoader loader;
  if (!loader.Open(options.dll, &error)) {
    ReportError(error);
    return 1;
  }
  StreamWriter writer(frame.hasAlpha && KeepsFourthByte(options),
                      rawOut ? std::wstring() : options.output, extension, &timer, &shared);
  Progress progress;
  ResizeGraph graph;
  FilterSettings settings = SettingsFromOptions(options);
  if (rawOut) settings.topDown = true;
  if (!graph.Start(loader, settings, width, height, bytesPerPixel,
                   kFrameDuration, &writer, &error)) {
    ReportError(error);
    return graph.SettingRefused() ? 2 : 1;
  }
  // The output folder is made once nothing but the frames can fail, so a
  // refused setting leaves no empty folder behind.
  if (!rawOut && !IsFolderPath(options.output) && !CreateDirectoryW(options.output.c_str(), nullptr)) {
    ReportError("cannot create the folder '" + PrintablePath(options.output) + "' (" +
                LastErrorText() + ")");
    return 1;
  }
  int32_t pushed = 0;
  for (size_t next = 1;; ++next) {
    const REFERENCE_TIME start = static_cast<REFERENCE_TIME>(pushed) * kFrameDuration;
    bool delivered;
    {
      StageTimer::Scope scope(&timer, Stage::kGraph);
      delivered = rawIn ? graph.Push(raw, start, start + kFrameDuration, &error)
                        : graph.Push(frame.pixels.data(), start, start + kFrameDuration, &error);
    }
    if (!delivered) {
      ReportError(writer.Error().empty() ? error : writer.Error());
      return 1;
    }
    ++pushed;
    progress.Frame(pushed);
    if (rawIn) {
      if (!raw.Next(pushed + 1, &error)) {
        if (!error.empty()) {
          ReportError(error);
          return 1;
        }
        break;
      }
    } else {
      if (next >= names.size()) break;
      Image loaded;
      if (!LoadImageFile(JoinPath(options.input, names[next]), &loaded, &error)) {
        ReportError(error);
        return 1;
      }
      if (loaded.width != frame.width || loaded.height != frame.height ||
          loaded.bytesPerPixel != frame.bytesPerPixel) {
        ReportError("frame '" + PrintablePath(names[next]) + "' differs in size or depth from the first");
        return 1;
      }
      frame.pixels.swap(loaded.pixels);
    }
  }
  graph.Finish();
  if (writer.Count() != pushed) {
    ReportError("pushed " + std::to_string(pushed) + " frames but " +
                std::to_string(writer.Count()) + " came out");
    return 1;
  }
  if (!rawOut) WarnOfOtherFrames(options.output, writer.Count(), extension);
  progress.End(pushed);
  timer.Report(pushed);
  if (rawIn) raw.ReportReads();
  return 0;
}

}  // namespace corvantis::host
