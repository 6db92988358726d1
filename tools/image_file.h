// Picture files in and out: BMP with our own reader and writer (bytes pass
// unchanged), PNG and JPEG through stb.
#pragma once
#include <string>
#include <vector>

#include "tools/image.h"

namespace corvantis::host {

// Reads BMP, PNG or JPEG bytes. Pictures with alpha (and 32-bit BMPs) give
// 4 bytes per pixel, the rest 3; the result is bottom-up, blue first.
bool DecodeImage(const std::vector<uint8_t>& bytes, Image* image, std::string* error);

// The file bytes of `image` as BMP or PNG, chosen by the extension of
// `path` (case ignored). False for any other extension.
bool EncodeImage(const std::wstring& path, const Image& image, std::vector<uint8_t>* bytes,
                 std::string* error);

// Whole-file reads and writes. WriteWholeFile writes a partial file of a
// name of its own beside PATH, made for this write alone, and renames it to
// PATH at the end; a failed write removes that partial file and nothing else,
// and leaves PATH as it was.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes, std::string* error);
bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes,
                    std::string* error);

bool LoadImageFile(const std::wstring& path, Image* image, std::string* error);
bool SaveImageFile(const std::wstring& path, const Image& image, std::string* error);

// Whether two paths name one existing file or folder, however they are
// spelt (links included): the same volume and file index.
bool IsSameFile(const std::wstring& a, const std::wstring& b);

// Lower-case extension with its dot (".png"), or empty.
std::wstring ExtensionOf(const std::wstring& path);

// A path for messages: UTF-8 with controls escaped (MessageText), a path on
// Wine's drive Z: as the Unix path it is.
std::string PrintablePath(const std::wstring& path);

// Words for the calling thread's last error, for messages about files.
std::string LastErrorText();

}  // namespace corvantis::host
