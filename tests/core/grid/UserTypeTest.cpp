// A user-type column: the table hands every value operation to the column's handler and
// frees each value exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/grid/GridTestUtil.h"

namespace morvane {
namespace {

using test::AddRow;
using test::ColumnTexts;
using test::GridOptions;

// Values are texts kept by the handler; the payload holds their number.
class CNamedValues : public CDataTable::CUserTypeColumn {
 public:
  // Texts owned by the handler, keyed by the id held in each cell's payload. The map's size is the
  // number of live values, which the test checks to catch leaks.
  std::map<std::int64_t, String> m_values;
  // Ids count up from 1, so 0 can serve as the "no value" mark that FreeValue writes and
  // TextToValue expects.
  std::int64_t m_nNext = 1;

  // Reads the payload's first 8 bytes as the id; memcpy avoids any alignment assumption on the
  // byte pointer.
  std::int64_t Id(const std::byte* p) const {
    std::int64_t id;
    std::memcpy(&id, p, 8);
    return id;
  }
  void SetId(std::byte* p, std::int64_t id) { std::memcpy(p, &id, 8); }
  // An unknown id, such as 0 after a free, yields a shared empty string, and find does not insert
  // into the map.
  const String& Text(const std::byte* p) const {
    static const String empty;
    auto it = m_values.find(Id(p));
    return it == m_values.end() ? empty : it->second;
  }

  bool IsTextual() const override { return true; }
  // erase returns how many entries it removed, so any count but 1 means a double free or a value
  // never built. Resetting the id to 0 lets TextToValue check that a slot was freed before it is
  // reused.
  void FreeValue(std::byte* p) override {
    EXPECT_EQ(m_values.erase(Id(p)), 1u) << "freed twice or never made";
    SetId(p, 0);
  }
  void ValueToText(const std::byte* p, String& text) override { text = u"<" + Text(p) + u">"; }
  // Each parse makes a new map entry, so the table must free the cell's previous value before
  // parsing into it again.
  void TextToValue(std::byte* p, StringView text) override {
    EXPECT_EQ(Id(p), 0) << "parsing over a value that was not freed";
    SetId(p, m_nNext);
    m_values[m_nNext++] = String(text);
  }
  // A copy gets its own id and entry and must be freed on its own; this is why grouping raises the
  // count from 3 to 6.
  void CopyValue(const std::byte* from, std::byte* to) override {
    SetId(to, m_nNext);
    m_values[m_nNext++] = Text(from);
  }
  int CompareValues(const std::byte* a, const std::byte* b) override { return Text(a).compare(Text(b)); }
  // Only a pattern ending in "*" is understood, as a prefix test. It returns 0 on a match, whereas
  // MatchContain returns 1 when the part occurs. Example: "a*" against "ab.txt" gives 0.
  int MatchLike(const std::byte* v, const std::byte* pattern) override {
    const String& p = Text(pattern);
    return !(p.size() && p.back() == u'*' && Text(v).starts_with(StringView(p).substr(0, p.size() - 1)));
  }
  int MatchContain(const std::byte* v, const std::byte* part) override { return Text(v).find(Text(part)) != String::npos; }
};

TEST(UserTypeTest, HandlerDoesTheValueWork) {
  CNamedValues handler;
  {
    // The table lives in its own block so its destructor runs before the final check that every
    // value was freed.
    CDataTable t;
    t.SetOptions(GridOptions());
    CDataTable::TColumnDesc d;
    d.strName = u"FILE";
    d.nType = kCellUserType;
    d.pUserType = &handler;
    auto* col = t.AddColumn(d);
    EXPECT_EQ(col->DefaultOperator(), kOpContain);
    // "(null)" makes a null cell, so four rows build only three handler values.
    for (const char16_t* v : {u"b.sql", u"a.sql", u"(null)", u"ab.txt"}) AddRow(t, {v});
    EXPECT_EQ(handler.m_values.size(), 3u);
    // A value made null, then given a new value: the old one is freed once.
    TRow extra = t.NewRow();
    ASSERT_TRUE(col->ParseCell(col->Cell(extra), u"x"));
    ASSERT_TRUE(col->ParseCell(col->Cell(extra), u"(null)"));
    // If the null parse above had not freed "x", the id check in TextToValue fails here.
    ASSERT_TRUE(col->ParseCell(col->Cell(extra), u"y"));
    ASSERT_TRUE(col->ParseCell(col->Cell(extra), u"(null)"));
    t.FreeRow(extra);
    EXPECT_EQ(handler.m_values.size(), 3u);
    t.SetGroupColumns({col});  // keys are copies
    // Three row values plus three group-key copies; the null key adds no copy.
    EXPECT_EQ(handler.m_values.size(), 6u);
    // Groups come back ordered by CompareValues with the null group first, each shown through
    // ValueToText's angle brackets.
    EXPECT_EQ(ColumnTexts(t, 0), (std::vector<String>{u"(null)", u"<a.sql>", u"<ab.txt>", u"<b.sql>"}));
    // "a*" keeps a.sql and ab.txt, and NOT CONTAIN txt drops ab.txt, leaving one group.
    ASSERT_TRUE(t.ParseFilter(*col, u"LIKE a* and NOT CONTAIN txt"));
    EXPECT_EQ(ColumnTexts(t, 0), (std::vector<String>{u"<a.sql>"}));
    ASSERT_TRUE(t.ParseFilter(*col, u""));
    EXPECT_EQ(t.Root().ChildCount(), 4);
  }
  // This runs after the table is destroyed; an empty map means every value that was parsed or
  // copied was freed.
  EXPECT_TRUE(handler.m_values.empty()) << "values left after the table went";
}

}  // namespace
}  // namespace morvane
