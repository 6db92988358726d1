// Picture files through their codecs, and whole files written without touching anyone else's.
#include "tools/image_file.h"

#include "core/frame_format.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "tests/tools/core_oracle.h"
#include "tests/tools/host_process.h"

namespace corvantis::host {
namespace {

using testing::DisplayBytes;
using testing::PatternImage;

// Width 7 is chosen for its padding: at 3 bytes a pixel a row holds 21 bytes but takes 24, while
// at 4 bytes it fills its 28 exactly. A codec that confuses the packed row with the stride fails
// on the first depth.
TEST(ImageFile, PngKeepsEveryByteAndTheDepth) {
  for (int32_t bytesPerPixel : {3, 4}) {
    const Image image = PatternImage(7, 5, bytesPerPixel, 11);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodeImage(L"out.PNG", image, &png, &error)) << error;
    // Stops the test before png[1] is read from a vector that is too short; 8 bytes is the length
    // of the PNG signature.
    ASSERT_GE(png.size(), 8u);
    // The signature opens with 0x89, so the letters start at index 1.
    EXPECT_EQ(png[1], 'P');
    Image decoded;
    ASSERT_TRUE(DecodeImage(png, &decoded, &error)) << error;
    EXPECT_EQ(decoded.bytesPerPixel, bytesPerPixel);
    EXPECT_EQ(decoded.stride, DibStride(8 * bytesPerPixel, 7));
    EXPECT_EQ(DisplayBytes(decoded), DisplayBytes(image));
  }
}

TEST(ImageFile, ChoosesTheWriterByExtension) {
  const Image image = PatternImage(2, 2, 3, 1);
  std::vector<uint8_t> bytes;
  std::string error;
  // The dot in the folder name and the mixed case both matter: the extension comes from the last
  // name and matches without regard to case.
  ASSERT_TRUE(EncodeImage(L"C:\\a.b\\frame.Bmp", image, &bytes, &error));
  EXPECT_EQ(bytes[0], 'B');
  // Here only the folder ends in .png, and the file has no extension at all, so a search for the
  // last dot in the whole path would wrongly accept it.
  EXPECT_FALSE(EncodeImage(L"C:\\a.png\\frame", image, &bytes, &error));
  EXPECT_EQ(error, "cannot write 'C:\\a.png\\frame': the name must end in .bmp or .png");
  EXPECT_FALSE(EncodeImage(L"frame.jpg", image, &bytes, &error));
}

TEST(ImageFile, RefusesBytesThatAreNoPicture) {
  static const std::vector<uint8_t> kCases[] = {
      {},
      {'B'},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0},  // a PNG signature, then nothing
      {'h', 'e', 'l', 'l', 'o'},
  };
  for (const std::vector<uint8_t>& bytes : kCases) {
    Image decoded;
    std::string error;
    // The size tells a failing case apart, as the four have 0, 1, 11 and 5 bytes.
    EXPECT_FALSE(DecodeImage(bytes, &decoded, &error)) << bytes.size();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace corvantis::host

namespace corvantis::host {
namespace {

using testing::FileBytes;
using testing::FolderNames;
using testing::ScratchFolder;

TEST(WholeFile, WritesThroughAPartialFileOfItsOwnAndLeavesOthersAlone) {
  // Files of the user's that look like a writer's partial files of OUT,
  // and OUT itself from before.
  ScratchFolder scratch;
  const std::vector<uint8_t> theirs = {'k', 'e', 'e', 'p'};
  const std::vector<std::wstring> kTheirs = {L"out.png", L"out.png.tmp", L"out.png.partial",
                                            L"out.png.1-1-1.partial"};
  std::string error;
  for (const std::wstring& name : kTheirs) {
    ASSERT_TRUE(WriteWholeFile(scratch.Path(name), theirs, &error)) << error;
  }
  const std::vector<std::wstring> before = FolderNames(scratch.Root());
  // The seeds went through WriteWholeFile too, so a count of exactly four also shows that it left
  // no partial file of its own.
  ASSERT_EQ(before.size(), kTheirs.size());
  const std::vector<uint8_t> ours = {1, 2, 3, 4, 5};
  // The first run replaces the user's 4 bytes with 5, and the later ones replace the test's own
  // file, so replacing an existing target is covered both ways.
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(WriteWholeFile(scratch.Path(L"out.png"), ours, &error)) << error;
  }
  EXPECT_EQ(FileBytes(scratch.Path(L"out.png")), ours);
  for (const std::wstring& name : kTheirs) {
    if (name != L"out.png") {
      EXPECT_EQ(FileBytes(scratch.Path(name)), theirs);
    }
  }
  EXPECT_EQ(FolderNames(scratch.Root()), before);
}

TEST(WholeFile, AFailedWriteLeavesNothingBehindAndTheTargetAsItWas) {
  ScratchFolder scratch;
  std::string error;
  // A folder in the place of the file: the partial file is written, and the
  // rename onto the folder fails.
  const std::wstring folder = scratch.Path(L"taken.png");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(folder + L"\\inside.bin", {9}, &error)) << error;
  static const struct {
    const wchar_t* name;
    const char* reason;
  } kCases[] = {
      {L"taken.png", "access denied"},
      {L"no-such-folder\\out.png", "no such file or folder"},
  };
  // Taken once inside.bin exists, so the listing is the state that both failures must preserve.
  const std::vector<std::wstring> before = FolderNames(scratch.Root());
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.reason);
    // Without this, a message left by the case before could hide a failure that sets none.
    error.clear();
    EXPECT_FALSE(WriteWholeFile(scratch.Path(c.name), {1, 2, 3}, &error));
    EXPECT_EQ(error, "cannot write '" + PrintablePath(scratch.Path(c.name)) + "' (" + c.reason + ")");
    EXPECT_EQ(FolderNames(scratch.Root()), before);
    EXPECT_EQ(FolderNames(folder), std::vector<std::wstring>({L"inside.bin"}));
  }
}

}  // namespace
}  // namespace corvantis::host
