/*
 * Moves pictures between disk and memory. Loading reads the whole file, then picks the decoder
 * from the leading bytes, not from the name; saving picks the encoder from the extension, then
 * writes the finished bytes through a temporary neighbour that is renamed over the target.
 * Failures come back as false with a one-line message, in which paths go through PrintablePath and
 * system errors through LastErrorText. That last helper reads per-thread state, so it has to run
 * before another system call can replace the code.
 */
#include "tools/image_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <stb_image_write.h>

#include "tools/bmp_file.h"
#include "tools/message_text.h"
#include "tools/stb_decode.h"

namespace corvantis::host {
namespace {

// Cap on a file read into memory: 1 GiB.
constexpr size_t kMaxFileBytes = 1u << 30;

// Callback for the PNG encoder; context is the output vector. It appends, which is why EncodePng
// clears the vector first.
void AppendToVector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Repacks the rows top first, without padding and with red first, as the PNG encoder expects,
// whatever the orientation and stride of the source.
bool EncodePng(const Image& image, std::vector<uint8_t>* bytes, std::string* error) {
  // The fourth byte goes out as alpha only when it is alpha; otherwise the
  // picture is written opaque, as RGB.
  const int32_t inBpp = image.bytesPerPixel;
  const int32_t outBpp = (inBpp == 4 && image.hasAlpha) ? 4 : 3;
  const size_t rowBytes = static_cast<size_t>(image.width) * outBpp;
  std::vector<uint8_t> rgba(rowBytes * image.height);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* source = image.DisplayRow(y);
    uint8_t* target = rgba.data() + y * rowBytes;
    for (int32_t x = 0; x < image.width; ++x) {
      target[x * outBpp + 0] = source[x * inBpp + 2];
      target[x * outBpp + 1] = source[x * inBpp + 1];
      target[x * outBpp + 2] = source[x * inBpp + 0];
      if (outBpp == 4) target[x * outBpp + 3] = source[x * inBpp + 3];
    }
  }
  bytes->clear();
  if (!stbi_write_png_to_func(AppendToVector, bytes, image.width, image.height, outBpp,
                              rgba.data(), static_cast<int>(rowBytes))) {
    *error = "cannot encode the PNG file";
    return false;
  }
  return true;
}

}  // namespace

std::wstring ExtensionOf(const std::wstring& path) {
  const size_t dot = path.find_last_of(L'.');
  const size_t slash = path.find_last_of(L"/\\");
  // A dot before the last separator belongs to a folder name: "a.b/c" has no extension, while
  // "a.b/c.PNG" gives ".png".
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return L"";
  std::wstring ext = path.substr(dot);
  for (wchar_t& c : ext) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return ext;
}

std::string PrintablePath(const std::wstring& path) {
  // Wine's drive Z: is the Unix root: a path the ./corvantis script turned
  // into "Z:/home/..." is shown as the user wrote it, "/home/...".
  const bool unixRoot = path.size() >= 3 && (path[0] == L'Z' || path[0] == L'z') &&
                        path[1] == L':' && (path[2] == L'/' || path[2] == L'\\');
  if (!unixRoot) return MessageText(path);
  // Drops the two characters "Z:" and keeps the slash after them.
  std::wstring shown = path.substr(2);
  for (wchar_t& c : shown) {
    if (c == L'\\') c = L'/';
  }
  return MessageText(shown);
}

namespace {

bool IdentityOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
  // Asks for no access rights, enough to query the identity, and shares everything so that a file
  // open elsewhere can still be compared. FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be
  // opened.
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return ok;
}

}  // namespace

// False as well when either path cannot be opened, so a target that does not exist yet matches
// nothing.
bool IsSameFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION first = {}, second = {};
  return IdentityOf(a, &first) && IdentityOf(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::string LastErrorText() {
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return "no such file or folder";
  if (code == ERROR_ACCESS_DENIED) return "access denied";
  if (code == ERROR_DISK_FULL) return "the disk is full";
  return "system error " + std::to_string(code);
}

bool DecodeImage(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
  if (LooksLikeBmp(bytes.data(), bytes.size())) {
    return DecodeBmp(bytes.data(), bytes.size(), image, error);
  }
  return DecodeWithStb(bytes, image, error);
}

bool EncodeImage(const std::wstring& path, const Image& image, std::vector<uint8_t>* bytes,
                 std::string* error) {
  const std::wstring ext = ExtensionOf(path);
  // ExtensionOf has already lowered the case, so plain comparison is enough.
  if (ext == L".bmp") {
    *bytes = EncodeBmp(image);
    return true;
  }
  if (ext == L".png") return EncodePng(image, bytes, error);
  *error = "cannot write '" + PrintablePath(path) + "': the name must end in .bmp or .png";
  return false;
}

// Gathers the file in 64 KiB pieces without asking for its size beforehand. The caller's vector is
// replaced only on success; an empty file succeeds with no bytes.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes, std::string* error) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) {
    *error = "cannot open '" + PrintablePath(path) + "' (" + LastErrorText() + ")";
    return false;
  }
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got == 0) break;
    // Tested before the piece is added, so the buffer never exceeds the limit; a file of exactly
    // the limit passes.
    if (data.size() + got > kMaxFileBytes) {
      ok = false;
      break;
    }
    data.insert(data.end(), chunk, chunk + got);
  }
  // A read of zero bytes ends the loop at the end of the file and on an error alike; this tells
  // them apart.
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  if (!ok) {
    *error = "cannot read '" + PrintablePath(path) + "'";
    return false;
  }
  bytes->swap(data);
  return true;
}

namespace {

// A new, empty file beside `path` (in its folder, named after it), created
// exclusively so that no file of anyone else's is ever opened: a name taken
// gives the next one. INVALID_HANDLE_VALUE when none could be made.
HANDLE CreatePartialFile(const std::wstring& path, std::wstring* partial) {
  // Process id, timer value and this counter together form the name, as in
  // "out.png.1a4-9f3c-1.partial". The interlocked increment gives concurrent writers in one
  // process different numbers, and each retry a new one.
  static volatile LONG counter = 0;
  LARGE_INTEGER now = {};
  QueryPerformanceCounter(&now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[48];
    std::swprintf(suffix, 48, L".%lx-%lx-%lx.partial", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(now.LowPart),
                  static_cast<unsigned long>(InterlockedIncrement(&counter)));
    *partial = path + suffix;
    const HANDLE file = CreateFileW(partial->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a name already taken is worth another try. Any other error, such as a missing folder,
    // returns at once with the last error intact for the caller's message.
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a 32-bit count, so the data goes out in pieces of at most 16 MiB.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
    DWORD wrote = 0;
    // A successful call that wrote nothing counts as failure; otherwise the loop would never
    // advance.
    if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

}  // namespace

bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes,
                    std::string* error) {
  std::wstring partial;
  const HANDLE file = CreatePartialFile(path, &partial);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot write '" + PrintablePath(path) + "' (" + LastErrorText() + ")";
    return false;
  }
  bool ok = WriteAll(file, bytes);
  // CloseHandle stands first so that it runs even after a failed write. The file was opened
  // without sharing, so it must be closed before the rename, and a failed close prevents the
  // rename.
  ok = CloseHandle(file) && ok;
  if (ok) ok = MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) {
    // Taken before DeleteFileW, which could replace the last error.
    const std::string reason = LastErrorText();
    DeleteFileW(partial.c_str());  // ours alone: made above, never anyone else's
    *error = "cannot write '" + PrintablePath(path) + "' (" + reason + ")";
    return false;
  }
  return true;
}

bool LoadImageFile(const std::wstring& path, Image* image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  std::string reason;
  // The decoder's message names no file, so it is collected apart and the path put in front.
  if (!DecodeImage(bytes, image, &reason)) {
    *error = "cannot read '" + PrintablePath(path) + "': " + reason;
    return false;
  }
  return true;
}

bool SaveImageFile(const std::wstring& path, const Image& image, std::string* error) {
  std::vector<uint8_t> bytes;
  // Encoding comes first: an unsupported extension or a failed encoding ends here before anything
  // is created on disk.
  if (!EncodeImage(path, image, &bytes, error)) return false;
  return WriteWholeFile(path, bytes, error);
}

}  // namespace corvantis::host
