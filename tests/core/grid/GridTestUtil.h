// Small builders shared by the grid tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/Options.h"
#include "core/grid/DataTable.h"

namespace morvane::test {

// Options with fixed separators and patterns, so results do not depend on the machine.
inline std::shared_ptr<const TOptions> GridOptions(bool natural = true, StringView doubleFormat = u"%.15g") {
  TOptions o;
  o.bNaturalSort = natural;
  o.strDoubleFormat = String(doubleFormat);
  o.cDecimalSeparator = u'.';
  o.cGroupSeparator = u',';
  o.bGroupIntegers = false;
  o.bGroupDecimals = false;
  return std::make_shared<const TOptions>(std::move(o));
}

inline CDataTable::TColumnDesc Desc(StringView name, int type, int decimalDigits = 0) {
  CDataTable::TColumnDesc d;
  d.strName = String(name);
  d.nType = type;
  d.nDecimalDigits = static_cast<std::int16_t>(decimalDigits);
  return d;
}

// Appends a row whose cells are parsed from `texts` (one per column); fails the test when a
// text does not parse.
inline TRow AddRow(CDataTable& t, const std::vector<String>& texts) {
  TRow row = t.NewRow();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto& c = t.Column(static_cast<std::int64_t>(i));
    if (!c.ParseCell(c.Cell(row), texts[i])) ADD_FAILURE() << "cannot parse cell " << i;
  }
  t.InsertRow(row);
  return row;
}

// The rows of the tree in display order as the texts of one column.
inline std::vector<String> ColumnTexts(CDataTable& t, int column) {
  std::vector<String> out;
  auto& c = t.Column(column);
  for (TRow r : t.RowsInOrder()) out.push_back(c.FormatCell(c.Cell(r)));
  return out;
}

}  // namespace morvane::test
