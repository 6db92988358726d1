#include "tools/stream_command.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/filter_loader.h"
#include "tools/frame_collector.h"
#include "tools/image_file.h"
#include "tools/resize_command.h"
#include "tools/resize_graph.h"

namespace corvantis::host {
namespace {


bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EndsWithSlash(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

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
      da.erase(0, std::min(da.find_first_not_of(L'0'), da.size()));
      db.erase(0, std::min(db.find_first_not_of(L'0'), db.size()));
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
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
  std::sort(names->begin(), names->end(), NaturalLess);
  if (names->empty()) {
    *error = "the folder '" + PrintablePath(folder) + "' holds no BMP, PNG or JPEG frames";
    return false;
  }
  return true;
}

bool StderrIsTerminal() {
  return GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}

// Frames per second on a terminal, at most a few times a second.
class Progress {
 public:
  Progress() : enabled_(StderrIsTerminal()) {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&begin_);
    last_ = begin_;
  }
  void Frame(int32_t done, bool last) {
    if (!enabled_) return;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (!last && now.QuadPart - last_.QuadPart < frequency_.QuadPart / 4) return;
    last_ = now;
    const double seconds =
        static_cast<double>(now.QuadPart - begin_.QuadPart) / static_cast<double>(frequency_.QuadPart);
    std::fprintf(stderr, "\r%d frames, %.1f fps   ", done, seconds > 0 ? done / seconds : 0.0);
    if (last) std::fprintf(stderr, "\n");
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
  StreamWriter(int32_t bytesPerPixel, const std::wstring& folder, const std::wstring& extension)
      : bytesPerPixel_(bytesPerPixel), folder_(folder), extension_(extension) {}

  HRESULT OnFrame(const uint8_t* data, int32_t rowBytes, int32_t height, bool topDown,
                  REFERENCE_TIME start, REFERENCE_TIME stop, bool timed) override {
    const REFERENCE_TIME expected = static_cast<REFERENCE_TIME>(count_) * kFrameDuration;
    if (!timed || start != expected || stop != expected + kFrameDuration) {
      error_ = "frame " + std::to_string(count_ + 1) + " lost its time stamps in the graph";
      return E_FAIL;
    }
    if (folder_.empty()) {
      for (int32_t y = 0; y < height; ++y) {
        const int32_t row = topDown ? y : height - 1 - y;
        if (std::fwrite(data + static_cast<size_t>(row) * rowBytes, 1, rowBytes, stdout) !=
            static_cast<size_t>(rowBytes)) {
          error_ = "cannot write to standard output";
          return E_FAIL;
        }
      }
    } else {
      Image frame;
      frame.width = rowBytes / bytesPerPixel_;
      frame.height = height;
      frame.bytesPerPixel = bytesPerPixel_;
      frame.stride = rowBytes;
      frame.topDown = topDown;
      frame.pixels.assign(data, data + static_cast<size_t>(rowBytes) * height);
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
  const int32_t bytesPerPixel_;
  const std::wstring folder_;
  const std::wstring extension_;
  int32_t count_ = 0;
  std::string error_;
};

// Reads one display-order packed frame from stdin into the bottom-up,
// 4-byte aligned image. False at a clean end of the stream; `partial` set
// when the stream ends inside a frame.
bool ReadRawFrame(std::vector<uint8_t>& row, Image& image, bool* partial) {
  *partial = false;
  const size_t rowBytes = static_cast<size_t>(image.width) * image.bytesPerPixel;
  for (int32_t y = 0; y < image.height; ++y) {
    const size_t got = std::fread(row.data(), 1, rowBytes, stdin);
    if (got != rowBytes) {
      *partial = y > 0 || got > 0;
      return false;
    }
    std::memcpy(image.pixels.data() + static_cast<size_t>(image.height - 1 - y) * image.stride,
                row.data(), rowBytes);
  }
  return true;
}

}  // namespace

bool IsStreamPath(const std::wstring& path) {
  return path == L"-" || EndsWithSlash(path) || IsFolder(path);
}

int RunStream(const HostOptions& options) {
  std::string error;
  const bool rawIn = options.input == L"-";
  const bool rawOut = options.output == L"-";
  const std::wstring outExtension = ExtensionOf(options.output);
  if (!rawOut && (rawIn || IsFolder(options.input)) && !IsFolder(options.output) &&
      (outExtension == L".bmp" || outExtension == L".png")) {
    ReportError("frames from a stream go to a folder or to - (standard output), not to '" +
                PrintablePath(options.output) + "'");
    return 2;
  }
  std::vector<std::wstring> names;
  Image frame;
  if (rawIn) {
    _setmode(_fileno(stdin), _O_BINARY);
    const int32_t bpp = options.format == RawFormat::kRgb32 ? 4 : 3;
    if (!AllocateImage(options.inputWidth, options.inputHeight, bpp, &frame)) {
      ReportError("--input-size is too large");
      return 2;
    }
    std::vector<uint8_t> row(static_cast<size_t>(frame.width) * frame.bytesPerPixel);
    bool partial = false;
    if (!ReadRawFrame(row, frame, &partial)) {
      if (partial) {
        ReportError("standard input ended inside frame 1");
        return 1;
      }
      return 0;  // an empty stream gives an empty stream
    }
  } else if (IsFolder(options.input)) {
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

  std::wstring extension = L".png";
  if (!rawOut) {
    if (!IsFolder(options.output) && !CreateDirectoryW(options.output.c_str(), nullptr)) {
      ReportError("cannot create the folder '" + PrintablePath(options.output) + "'");
      return 1;
    }
    if (!names.empty() && ExtensionOf(names[0]) == L".bmp") extension = L".bmp";
  } else {
    _setmode(_fileno(stdout), _O_BINARY);
  }

  FilterLoader loader;
  if (!loader.Open(options.dll, &error)) {
    ReportError(error);
    return 1;
  }
  StreamWriter writer(frame.bytesPerPixel, rawOut ? std::wstring() : options.output, extension);
  Progress progress;
  ResizeGraph graph;
  if (!graph.Start(loader, SettingsFromOptions(options), frame.width, frame.height,
                   frame.bytesPerPixel, kFrameDuration, &writer, &error)) {
    ReportError(error);
    return 1;
  }
  std::vector<uint8_t> row(static_cast<size_t>(frame.width) * frame.bytesPerPixel);
  int32_t pushed = 0;
  for (size_t next = 1;; ++next) {
    const REFERENCE_TIME start = static_cast<REFERENCE_TIME>(pushed) * kFrameDuration;
    if (!graph.Push(frame.pixels.data(), start, start + kFrameDuration, &error)) {
      ReportError(writer.Error().empty() ? error : writer.Error());
      return 1;
    }
    ++pushed;
    progress.Frame(pushed, false);
    if (rawIn) {
      bool partial = false;
      if (!ReadRawFrame(row, frame, &partial)) {
        if (partial) {
          ReportError("standard input ended inside frame " + std::to_string(pushed + 1));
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
  progress.Frame(pushed, true);
  if (rawOut) std::fflush(stdout);
  if (writer.Count() != pushed) {
    ReportError("pushed " + std::to_string(pushed) + " frames but " +
                std::to_string(writer.Count()) + " came out");
    return 1;
  }
  return 0;
}

}  // namespace corvantis::host
