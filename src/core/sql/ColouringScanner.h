// The colouring scanner: splits one line of an editor text into coloured runs, carries block
// comments, strings and XML markup from one line to the next through the line's state bits,
// keeps the outline bookkeeping used for folding, and finds brackets for matching.
//
// The editor view owns one scanner per text window and calls `ScanLine` for each line it
// paints or re-colours. The plain scanner gives every word class 0 (message log, comparison
// views); the SQL scanner classifies words with the dictionary. A scanner keeps scratch
// buffers between calls: use one per window (or thread), never one from two threads at once.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

class CKeywordDictionary;

// Colouring classes; the class number is also the colour index used to draw the run.
enum EColourClass : std::uint8_t {
  kColourText = 0,
  kColourLineComment = 21,
  kColourBlockComment = 22,
  kColourEcho = 23,  // a line starting with "#" or ECHO
  kColourBackQuoted = 24,
  kColourBracketed = 25,
  kColourString = 26,
  kColourDoubleQuoted = 27,
  kColourNumber = 28,
  kColourKeyword = 29,
  kColourFunction = 30,
  kColourDataType = 31,  // also a keyword-function directly followed by "("
  kColourXmlTagDelimiter = 33,
  kColourXmlElement = 34,
  kColourXmlAttribute = 35,
  kColourXmlOperator = 36,
  kColourXmlValue = 37,
  kColourXmlSingleString = 38,
  kColourXmlDoubleString = 39,
  kColourXmlComment = 40,
  kColourXmlCData = 41,
  kColourXmlTagEnd = 42,
};

// The colouring state at the end of a line, kept in the line's flags under kMask.
struct TLineState {
  static constexpr std::uint32_t kLineComment = 0x0040;
  static constexpr std::uint32_t kBlockComment = 0x0080;
  static constexpr std::uint32_t kString = 0x0100;
  static constexpr std::uint32_t kXmlSeen = 0x0200;
  static constexpr std::uint32_t kXmlStateMask = 0xF800;
  static constexpr std::uint32_t kMask = 0xFBC0;
};

// One run: where it starts (display column and code unit index) and its class. Runs are
// emitted only where the class changes.
struct TColourRun {
  int nColumn = 0;
  std::size_t nIndex = 0;
  std::uint8_t nClass = 0;
  bool operator==(const TColourRun&) const = default;
};

// Outline bookkeeping of a line, carried from one line to the next for statement units.
struct TOutlineState {
  // Carried: at the end of the previous line a statement was finished (true at the text's
  // start), so the next code starts a unit.
  bool bAfterStatement = true;
  // Of this line: a foldable unit starts here (first code after a finished statement, or a
  // comment opening at the first non-blank character) / ends here (the line ends with the
  // statement terminator, only blanks and comments after it, or a block comment closes).
  bool bUnitStarts = false;
  bool bUnitEnds = false;
  // Parentheses in code: openers left open at the line end, and closers that close openers of
  // earlier lines (both saturate at 4095).
  std::uint16_t nOpenLeft = 0;
  std::uint16_t nClosedEarlier = 0;

  // The 32-bit form the text stores beside the line state.
  std::uint32_t Pack() const;
  static TOutlineState Unpack(std::uint32_t value);
  bool operator==(const TOutlineState&) const = default;
};

class CColouringScanner {
 public:
  struct TSettings {
    String strLineComment = u"--";  // only the first two characters are used
    String strBlockComment = u"/*";
    String strTerminator = u";";
    int nTabSize = 4;
  };

  // What to scan and what to report.
  struct TLineScan {
    StringView line;
    std::size_t nStart = 0;                   // the part of the line to scan
    std::size_t nCount = StringView::npos;
    int nStartColumn = 0;                     // display column at nStart
    int nColumnFirst = 0;                     // runs are wanted for these display columns;
    int nColumnLast = INT_MAX;                // nColumnLast < nColumnFirst: no runs at all
    char16_t cBracket = 0;                    // a bracket to find: ( ) [ ] { } < >
    int nBracketOccurrence = 0;               // which code occurrence on the line (1-based)
  };

  struct TLineResult {
    std::vector<TColourRun> runs;
    int nBracketCount = 0;              // code occurrences of cBracket on the line
    int nMatchedColumn = -1;            // the requested occurrence, or -1
    std::ptrdiff_t nMatchedIndex = -1;  // its code unit index in the line, or -1
  };

  CColouringScanner();
  explicit CColouringScanner(TSettings settings);
  virtual ~CColouringScanner();
  CColouringScanner(const CColouringScanner&) = delete;
  CColouringScanner& operator=(const CColouringScanner&) = delete;

  void SetSettings(TSettings settings) { m_settings = std::move(settings); }
  const TSettings& Settings() const { return m_settings; }

  // Colours one line. `lineState` holds the previous line's end state on entry and this
  // line's on return (bits under TLineState::kMask); `outline` likewise. Returns the number
  // of runs.
  int ScanLine(std::uint32_t& lineState, TOutlineState& outline, const TLineScan& scan, TLineResult& result);

  // The class of the word line[nIndex, nIndex + nLength): 0 here; the SQL scanner looks it up.
  virtual int ClassifyWord(StringView line, std::size_t nIndex, std::size_t nLength) const;

 private:
  TSettings m_settings;
  std::vector<std::uint8_t> m_classes;  // per code unit of the line being scanned
  std::vector<std::uint8_t> m_code;     // 1 where the character is code (brackets count)
};

// The SQL view's colouring: words are looked up in a dictionary.
class CSqlColouringScanner : public CColouringScanner {
 public:
  explicit CSqlColouringScanner(const CKeywordDictionary& dictionary);
  CSqlColouringScanner(const CKeywordDictionary& dictionary, TSettings settings);

  // Words of 32 characters or more and host variables (":name") are not looked up. Kind 2
  // directly followed by "(" gives 31, kinds 2 and 3 give 29, kind 4 gives 30, kind 5 gives 31;
  // a context word (kind 1) takes the kind of the next word on the line. Words not found are
  // numbers (28) when they look like one, else 0.
  int ClassifyWord(StringView line, std::size_t nIndex, std::size_t nLength) const override;

 private:
  const CKeywordDictionary& m_dictionary;
};

// Display columns: a TAB advances to the next multiple of the tab size, a character of the
// double-width set counts two columns, any other code unit one.
bool IsDoubleWidth(char16_t c);

// The end states of every line of a text, kept up to date as lines change: after an edit
// only the lines whose start state changed are coloured again.
class CLineColouring {
 public:
  // How the text's lines are read.
  class ILines {
   public:
    virtual ~ILines() = default;
    virtual std::size_t LineCount() const = 0;
    virtual StringView Line(std::size_t nLine) const = 0;
  };

  struct TLineEnd {
    std::uint32_t nState = 0;
    std::uint32_t nOutline = 0;
    bool operator==(const TLineEnd&) const = default;
  };

  explicit CLineColouring(CColouringScanner& scanner) : m_scanner(scanner) {}

  // Colours every line; returns the number of lines scanned.
  std::size_t ColourAll(const ILines& lines);
  // The text changed: lines were inserted (nDelta > 0) or removed (nDelta < 0) at nFirst, and
  // lines nFirst..nLast (after the change) have new text. Colours those lines and then onwards
  // until a line's end state comes out unchanged; returns the number of lines scanned.
  std::size_t LinesChanged(const ILines& lines, std::size_t nFirst, std::size_t nLast, std::ptrdiff_t nDelta = 0);

  // The state at the end of a line (what the next line starts from).
  const TLineEnd& End(std::size_t nLine) const { return m_ends[nLine]; }
  std::size_t Size() const { return m_ends.size(); }
  // The state a line starts from.
  TLineEnd Start(std::size_t nLine) const;

 private:
  CColouringScanner& m_scanner;
  std::vector<TLineEnd> m_ends;
  CColouringScanner::TLineResult m_result;
};

}  // namespace morvane
