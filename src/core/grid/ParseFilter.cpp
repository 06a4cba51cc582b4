// Reading a column's filter from the text of the grid's filter row.
#include "core/grid/DataTable.h"
#include "core/sql/TokenScanner.h"

namespace morvane {

namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// 1 for AND / &&, 2 for OR / ||, 0 otherwise.
int Connective(StringView token) {
  if (EqualsNoCase(token, u"AND") || token == u"&&") return 1;
  if (EqualsNoCase(token, u"OR") || token == u"||") return 2;
  return 0;
}

StringView TrimEnd(StringView s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r' || s.back() == u'\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool CDataTable::ParseFilter(CColumn& column, StringView text) {
  std::vector<CColumnFilter::TCondition> conditions;
  int connective = 0;
  std::size_t pos = 0;
  CTokenScanner scanner(TScannerConfig::LineReader(true));
  scanner.SetText(text);
  for (int k = 0; k < kMaxFilterConditions; ++k) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;

    // The operator: the longest ones are tried first (codes from the highest down).
    int op = 0;
    for (int code = column.HighestOperator(); code >= 1 && op == 0; --code) {
      const StringView opText = FilterOperatorText(code);
      if (!StartsWithNoCase(text.substr(pos), opText)) continue;
      const bool word = IsLetter(opText.back());
      if (word && pos + opText.size() < text.size() && IsLetter(text[pos + opText.size()])) continue;
      op = code;
      pos += opText.size();
    }
    if (op == 0) op = column.DefaultOperator();
    while (pos < text.size() && IsBlank(text[pos])) ++pos;

    // The value runs to the next connective that has text after it (the last condition
    // takes the rest).
    std::size_t end = text.size(), next = text.size();
    int found = 0;
    if (k < kMaxFilterConditions - 1) {
      scanner.SetCursor(pos);
      CTokenScanner::TToken token;
      while (scanner.NextToken(token)) {
        const int c = Connective(token.Text(text));
        if (c == 0) continue;
        if (Trim(text.substr(token.nEnd)).empty()) break;  // nothing follows: part of the value
        found = c;
        end = token.nStart;
        next = token.nEnd;
        break;
      }
    }
    CColumnFilter::TCondition condition;
    condition.nOperator = op;
    condition.pValue = column.NewCell();
    if (!column.ParseCell(condition.pValue.get(), TrimEnd(text.substr(pos, end - pos)))) {
      column.ReleaseCell(condition.pValue.get());
      for (auto& c : conditions) column.ReleaseCell(c.pValue.get());
      return false;
    }
    conditions.push_back(std::move(condition));
    if (found) {
      if (connective != 0 && connective != found) {
        for (auto& c : conditions) column.ReleaseCell(c.pValue.get());
        return false;  // "and" and "or" mixed
      }
      connective = found;
    }
    pos = next;
  }
  SetFilter(column, std::move(conditions), connective != 2);
  return true;
}

}  // namespace morvane
