// Real DB2 scripts through the editor controller: the lazily kept colouring must always equal
// a full colouring of the same lines, before and after edits that change every later line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/sql/ColouringScanner.h"
#include "core/sql/KeywordDictionary.h"
#include "core/text/EditorController.h"
#include "core/text/EditorText.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

class CTextLines : public CLineColouring::ILines {
 public:
  explicit CTextLines(const CEditorText& text) : m_text(text) {}
  std::size_t LineCount() const override { return static_cast<std::size_t>(m_text.GetLineCount()); }
  StringView Line(std::size_t n) const override { return m_text.GetLine(static_cast<std::int32_t>(n)); }

 private:
  const CEditorText& m_text;
};

// Compares every line's end state with a full colouring; returns the first line that differs.
std::int32_t FirstDifference(const CEditorText& text, const CEditorController& ctl, CColouringScanner& scanner) {
  CLineColouring full(scanner);
  full.ColourAll(CTextLines(text));
  for (std::int32_t i = 0; i < text.GetLineCount(); ++i) {
    const auto lazy = ctl.GetLineState(i);
    if (lazy.nState != full.End(static_cast<std::size_t>(i)).nState) return i;
  }
  return -1;
}

TEST(EditorCorpusTest, LazyColouringMatchesAFullColouringThroughEdits) {
  const auto dir = test::CorpusDir();
  if (!dir) GTEST_SKIP() << "the DB2 script corpus is absent (set MORVANE_CORPUS_DIR)";
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(*dir)) {
    const auto ext = e.path().extension();
    if (e.is_regular_file() && (ext == ".db2" || ext == ".sql")) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  const auto dict = CKeywordDictionary::BuildDb2(KeywordCaseConverter(0));
  int checked = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    CEditorText text;
    ASSERT_TRUE(text.Load(file));
    CSqlColouringScanner viewScanner(*dict);
    CSqlColouringScanner fullScanner(*dict);
    CEditorController ctl(viewScanner);
    ctl.Attach(&text);
    ctl.SetVisibleSize(40, 100);
    // Paint the first screen, then open a block comment on the first line.
    ctl.GetLineState(40);
    ctl.SetSelection({0, 0}, {0, 0});
    ctl.Type(u"/");
    ctl.Type(u"*");
    EXPECT_EQ(FirstDifference(text, ctl, fullScanner), -1);
    // Close it in the middle, and remove lines there.
    const std::int32_t mid = text.GetLineCount() / 2;
    ctl.SetSelection({0, mid}, {0, mid});
    ctl.Type(u"*/");
    ctl.Enter();
    EXPECT_EQ(FirstDifference(text, ctl, fullScanner), -1);
    if (text.GetLineCount() > mid + 4) {
      ctl.SetSelection({0, mid}, {0, mid + 3});
      ctl.Execute(CEditorController::ECommand::Delete);
      EXPECT_EQ(FirstDifference(text, ctl, fullScanner), -1);
    }
    // Undo everything: the states come back.
    while (ctl.Execute(CEditorController::ECommand::Undo)) {
    }
    EXPECT_EQ(FirstDifference(text, ctl, fullScanner), -1);
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(files.size()));
}

}  // namespace
}  // namespace morvane
