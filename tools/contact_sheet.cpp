/*
 * Lays out a grid of equal cells on a 24-bit picture. The constructor works out the margins,
 * allocates the sheet and draws the title and labels; Place then copies one tile at a time into
 * its cell. Both compute cell positions from the same margins and gap, so a change to one must be
 * made in the other.
 */
#include "tools/contact_sheet.h"

#include <algorithm>
#include <cstring>

#include "tools/bitmap_font.h"

namespace corvantis::host {
namespace {

constexpr int32_t kGap = 8;
constexpr int32_t kScale = 2;
const uint8_t kBackground = 0x30;
const uint8_t kLabel[3] = {0xF0, 0xF0, 0xF0};
const uint8_t kTitle[3] = {0x40, 0xD0, 0xFF};

}  // namespace

ContactSheet::ContactSheet(int32_t rows, int32_t columns, int32_t tileWidth, int32_t tileHeight,
                           const std::vector<std::string>& rowLabels,
                           const std::vector<std::string>& columnLabels,
                           const std::string& title)
    : tileWidth_(tileWidth), tileHeight_(tileHeight) {
  int32_t labelWidth = 0;
  for (const std::string& label : rowLabels) labelWidth = std::max(labelWidth, TextWidth(label, kScale));
  left_ = kGap + labelWidth + kGap;
  const int32_t lineHeight = kGlyphHeight * kScale + kGap;
  // Leaves room for the title and the column labels: a line is 7 * 2 + 8 = 22 pixels, so the tiles
  // start at 8 + 44 = 52.
  top_ = kGap + 2 * lineHeight;
  const int32_t width = left_ + columns * (tileWidth + kGap);
  const int32_t height = top_ + rows * (tileHeight + kGap);
  AllocateImage(width, height, 3, &sheet_);
  std::memset(sheet_.pixels.data(), kBackground, sheet_.pixels.size());
  DrawText(sheet_, kGap, kGap, title, kScale, kTitle);
  // Columns without a label stay blank above, and surplus labels are ignored.
  for (int32_t c = 0; c < columns && c < static_cast<int32_t>(columnLabels.size()); ++c) {
    DrawText(sheet_, left_ + c * (tileWidth + kGap), kGap + lineHeight, columnLabels[c], kScale,
             kLabel);
  }
  for (int32_t r = 0; r < rows && r < static_cast<int32_t>(rowLabels.size()); ++r) {
    // Centres the label on its tile: a tile height of 150 puts it (150 - 14) / 2 = 68 pixels down.
    const int32_t y = top_ + r * (tileHeight + kGap) + (tileHeight - kGlyphHeight * kScale) / 2;
    DrawText(sheet_, kGap, y, rowLabels[r], kScale, kLabel);
  }
}

void ContactSheet::Place(int32_t row, int32_t column, const Image& tile) {
  const int32_t x0 = left_ + column * (tileWidth_ + kGap);
  const int32_t y0 = top_ + row * (tileHeight_ + kGap);
  const int32_t w = std::min(tile.width, tileWidth_);
  const int32_t h = std::min(tile.height, tileHeight_);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* source = tile.DisplayRow(y);
    uint8_t* target = sheet_.MutableDisplayRow(y0 + y) + x0 * 3;
    for (int32_t x = 0; x < w; ++x) {
      // Takes three bytes from a 4-byte pixel too, which drops the fourth.
      std::memcpy(target + x * 3, source + x * tile.bytesPerPixel, 3);
    }
  }
}

}  // namespace corvantis::host
