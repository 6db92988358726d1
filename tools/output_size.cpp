// Output size set as asked and read back: see output_size.h.
#include "tools/output_size.h"

#include <algorithm>

#include "tools/filter_loader.h"

namespace corvantis::host {
namespace {

std::string SizeText(int32_t width, int32_t height, long flag) {
  return std::to_string(width) + "x" + std::to_string(height) + " with flag " +
         std::to_string(flag);
}

}  // namespace

HRESULT SetOutputSize(IResize* resize, int32_t width, int32_t height, long flag) {
  int currentHeight = 0, currentWidth = 0;
  long currentFlag = 0;
  HRESULT hr = resize->get_Size(&currentHeight, &currentWidth, &currentFlag);
  if (FAILED(hr)) return hr;
  const bool turned = width == currentHeight && height == currentWidth && width != height;
  if (turned) {
    // A square is its own turned form, and it is neither the current size
    // turned (that is not square) nor the target turned.
    const int32_t side = std::min(width, height);
    hr = resize->put_Size(side, side, flag);
    if (FAILED(hr)) return hr;
  }
  return resize->put_Size(height, width, flag);
}

bool CheckOutputSize(IResize* resize, int32_t width, int32_t height, long flag,
                     std::string* error) {
  int heldHeight = 0, heldWidth = 0;
  long heldFlag = 0;
  const HRESULT hr = resize->get_Size(&heldHeight, &heldWidth, &heldFlag);
  if (FAILED(hr)) {
    *error = "IResize::get_Size failed (" + DescribeHresult(hr) + ")";
    return false;
  }
  if (heldWidth == width && heldHeight == height && heldFlag == flag) return true;
  *error = "the filter holds the output size " + SizeText(heldWidth, heldHeight, heldFlag) +
           ", not the " + SizeText(width, height, flag) + " asked for";
  return false;
}

}  // namespace corvantis::host
