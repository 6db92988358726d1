/*
 * Streams patterned frames through the filter and turns the results into a byte stream and back.
 * Each combination of size, pixel format and orientation gets a graph of its own, in which method
 * and flag change between pushes. Outputs are matched to inputs by position once the last frame of
 * a graph is in. The byte stream holds names and outputs only, so a parsed frame has neither its
 * setup nor its input.
 */
#include "tests/module/frame_table.h"

#include <iterator>
#include <sstream>
#include <utility>

#include "tests/module/compared_methods.h"
#include "tests/module/corvantis_graph.h"

namespace corvantis::testing {
namespace {

struct SizeCase {
  int32_t inWidth, inHeight, outWidth, outHeight;
};

// Up, down, odd, one pixel, the exact 2:1 and 1:2 rows, equal sizes (the
// row copy), and an output far taller than wide.
const SizeCase kSizes[] = {
    {8, 6, 10, 4},    {17, 9, 5, 7},    {33, 31, 64, 47}, {64, 48, 21, 13},
    {3, 1, 7, 2},     {1, 1, 4, 3},     {100, 75, 40, 30}, {32, 32, 16, 16},
    {40, 20, 80, 40}, {7, 5, 7, 5},     {255, 3, 2, 129},
};

// The pitch is left out, as in this table it follows from the size and orientation. The name must
// stay free of newlines, because a newline ends it in the serialised form.
std::string NameOf(const FrameSetup& s) {
  std::ostringstream name;
  name << (s.bytesPerPixel == 3 ? "rgb24 " : "rgb32 ") << s.inWidth << "x" << s.inHeight << "->"
       << s.outWidth << "x" << s.outHeight << (s.flip ? " top-down" : " bottom-up") << " flag "
       << s.flag << " method " << s.method;
  return name.str();
}

}  // namespace

// On failure, frames keeps the entries gathered so far, and those of the failing graph have no
// output yet.
bool RunFrameTable(std::vector<TableFrame>* frames, std::string* error) {
  frames->clear();
  // The seed runs on across the graphs: 11 sizes, 2 formats, 2 orientations and 20 settings make
  // 880 frames, with seeds 1 to 880.
  int seed = 1;
  for (const SizeCase& size : kSizes) {
    for (int bytesPerPixel : {3, 4}) {
      for (bool flip : {false, true}) {
        // Top-down with a pitch two pixels wider than the picture, as a
        // downstream may ask.
        FrameSetup setup = {bytesPerPixel,  size.inWidth, size.inHeight,
                            size.outWidth,  size.outHeight,
                            flip ? size.outWidth + 2 : size.outWidth,
                            flip, 0, kCoreDefinedMethods[0]};
        CorvantisGraph graph;
        const ::testing::AssertionResult started = graph.Start(setup);
        if (!started) {
          *error = NameOf(setup) + ": " + started.message();
          return false;
        }
        for (int method : kCoreDefinedMethods) {
          for (int flag = 0; flag < 4; ++flag) {
            setup.method = method;
            setup.flag = flag;
            TableFrame frame;
            frame.name = NameOf(setup);
            frame.setup = setup;
            frame.input = PatternFrame(InputBytesOf(setup), seed++);
            // The order matters: both settings must be accepted before the push, so that the frame
            // is made under the setting it is named after.
            if (graph.Settings()->put_Method(method) != S_OK ||
                graph.Settings()->put_Flag(flag) != S_OK || graph.Push(frame.input) != S_OK) {
              *error = frame.name + ": the frame was not delivered";
              return false;
            }
            frames->push_back(std::move(frame));
          }
        }
        const std::vector<GrabbedSample> grabbed = graph.Grabbed();
        const size_t count = std::size(kCoreDefinedMethods) * 4;
        if (grabbed.size() != count) {
          *error = NameOf(setup) + ": " + std::to_string(grabbed.size()) + " frames grabbed";
          return false;
        }
        // The graph's frames are the last ones in the list. After the second graph there are 40
        // entries and count is 20, so grabbed frame 0 goes to entry 20.
        for (size_t i = 0; i < count; ++i) {
          (*frames)[frames->size() - count + i].output = grabbed[i].bytes;
        }
      }
    }
  }
  return true;
}

// Per frame: the name, a newline, the output's length in decimal, a
// newline, and the output's bytes.
std::string SerialiseOutputs(const std::vector<TableFrame>& frames) {
  std::string bytes;
  for (const TableFrame& frame : frames) {
    bytes += frame.name + "\n" + std::to_string(frame.output.size()) + "\n";
    bytes.append(reinterpret_cast<const char*>(frame.output.data()), frame.output.size());
  }
  return bytes;
}

// Output bytes may themselves contain newlines, so the output is taken by its length and not by
// searching for its end. An empty stream is valid and gives no frames.
bool ParseOutputs(const std::string& bytes, std::vector<TableFrame>* frames) {
  frames->clear();
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t nameEnd = bytes.find('\n', at);
    if (nameEnd == std::string::npos) return false;
    const size_t lengthEnd = bytes.find('\n', nameEnd + 1);
    if (lengthEnd == std::string::npos || lengthEnd == nameEnd + 1) return false;
    size_t length = 0;
    for (size_t i = nameEnd + 1; i < lengthEnd; ++i) {
      // The bound is tested before each further digit, which stops a long run of digits early. In
      // a stream of 100 bytes, 99 may still grow to 999, but a fourth digit is refused; 999 itself
      // fails the next check.
      if (bytes[i] < '0' || bytes[i] > '9' || length > bytes.size()) return false;
      length = length * 10 + static_cast<size_t>(bytes[i] - '0');
    }
    // Subtracting from the size avoids a sum that could wrap. The newline at lengthEnd lies inside
    // the stream, so the right side cannot go below zero.
    if (length > bytes.size() - (lengthEnd + 1)) return false;
    TableFrame frame;
    frame.name = bytes.substr(at, nameEnd - at);
    frame.output.assign(bytes.begin() + static_cast<std::ptrdiff_t>(lengthEnd + 1),
                        bytes.begin() + static_cast<std::ptrdiff_t>(lengthEnd + 1 + length));
    frames->push_back(std::move(frame));
    at = lengthEnd + 1 + length;
  }
  return true;
}

}  // namespace corvantis::testing
