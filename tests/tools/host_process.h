// Runs corvantis-host.exe (beside the test executable) in a child process
// with files for its standard handles, and a scratch folder for its files.
#pragma once
#include <string>
#include <vector>

namespace corvantis::host::testing {

struct HostRun {
  unsigned long exitCode = 0xFFFFFFFF;
  std::vector<uint8_t> out;  // what it wrote on standard output
  std::string err;           // what it wrote on standard error
};

// A fresh, empty folder under the temporary folder; removed with its files
// when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::wstring Path(const std::wstring& name) const { return path_ + L"\\" + name; }
  const std::wstring& Root() const { return path_; }

 private:
  std::wstring path_;
};

// The folder that holds the test executable (and the DLL and the host).
std::wstring BinaryFolder();

// Runs the host with `args` (quoted as needed). `stdinPath` empty means no
// input. The standard streams go through files in `scratch`.
HostRun RunHost(const std::vector<std::wstring>& args, const ScratchFolder& scratch,
                const std::wstring& stdinPath = L"");

// What the host's standard input and output are.
enum class Channel {
  kFile,     // a file in the scratch folder (stdin: `input` written there)
  kPipe,     // an anonymous pipe, fed or drained by a thread of the test
  kDevNull,  // output only: the Unix /dev/null, a character device
};

// Runs the host with `input` on standard input through `in`, its output
// through `out` (run.out stays empty for kDevNull).
HostRun RunHostThrough(const std::vector<std::wstring>& args, const ScratchFolder& scratch,
                       const std::vector<uint8_t>& input, Channel in, Channel out);

bool FileExists(const std::wstring& path);

// The names in `folder` (files and folders, not "." and ".."), sorted.
std::vector<std::wstring> FolderNames(const std::wstring& folder);

// The bytes of a file, empty when it cannot be read.
std::vector<uint8_t> FileBytes(const std::wstring& path);

}  // namespace corvantis::host::testing
