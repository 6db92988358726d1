// A tiny 5 x 7 bitmap font (digits, capitals and a few signs) for labels on
// the contact sheet.
#pragma once
#include <cstdint>
#include <string>

#include "tools/image.h"

namespace corvantis::host {

constexpr int32_t kGlyphWidth = 5;
constexpr int32_t kGlyphHeight = 7;

// Draws `text` with its top-left corner at (x, y) in display coordinates,
// each font pixel a `scale` x `scale` block in the colour blue, green, red.
// Characters the font lacks are drawn as blanks; nothing is drawn outside.
void DrawText(Image& image, int32_t x, int32_t y, const std::string& text, int32_t scale,
              const uint8_t bgr[3]);

// The width in pixels that DrawText takes for `text`.
int32_t TextWidth(const std::string& text, int32_t scale);

}  // namespace corvantis::host
