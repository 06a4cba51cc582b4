// The rectangle of cells a grid has selected, in display terms: what aggregates are computed over.
#pragma once

#include <cstdint>

namespace morvane {

// Lines are counted in display order over the group tree (a walk that does not enter collapsed
// sets): every group header is one line and every shown row is one line, the first at 0. Rows
// that only a view has (filter row, new-record row) are not lines of the table. Columns are
// indices into the table's visible columns. Both ranges are inclusive and may be given in
// either order.
struct TGridSelection {
  std::int64_t nFirstLine = 0;
  std::int64_t nLastLine = -1;
  int nFirstColumn = 0;
  int nLastColumn = -1;

  bool operator==(const TGridSelection&) const = default;
};

}  // namespace morvane
