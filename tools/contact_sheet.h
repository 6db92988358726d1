// The demo's contact sheet: one tile per method (rows) and flag (columns),
// labelled with the tiny bitmap font.
#pragma once
#include <string>
#include <vector>

#include "tools/image.h"

namespace corvantis::host {

class ContactSheet {
 public:
  ContactSheet(int32_t rows, int32_t columns, int32_t tileWidth, int32_t tileHeight,
               const std::vector<std::string>& rowLabels,
               const std::vector<std::string>& columnLabels, const std::string& title);

  // Places `tile` (any orientation, 3 or 4 bytes a pixel) in its cell,
  // cut to the cell.
  void Place(int32_t row, int32_t column, const Image& tile);
  const Image& Sheet() const { return sheet_; }

 private:
  int32_t tileWidth_, tileHeight_;
  int32_t left_, top_;
  Image sheet_;
};

}  // namespace corvantis::host
