// Process-wide options, read through an immutable snapshot.
//
// Any thread may take `COptions::Current()` and keep the snapshot as long as it likes; the
// values inside never change. Changing an option publishes a whole new snapshot, which later
// readers see; a worker that took the old one keeps a consistent view until it asks again.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/Text.h"

namespace morvane {

struct TOptions {
  // Identifiers
  char16_t cIdentifierQuote = u'"';  // 0: names are never delimited
  bool bCaseSensitiveNames = false;

  // Editor
  bool bAutoListMembers = true;
  int nShowReservedWords = 1;  // three-state 0/1/2
  bool bShowShortcuts = true;
  bool bShowMemberInfo = true;
  bool bFilterMode = false;
  bool bUseWildcards = true;
  bool bAutoParameterInfo = true;
  bool bAutoQuickInfo = true;
  bool bAutoIndent = true;
  bool bAutoFormat = true;
  bool bAlternateSearchMode = false;
  bool bHighlightSearchResult = true;
  bool bDrawMargin = true;
  int nLineNumberWidth = 5;  // the sign tells whether line numbers are shown, the magnitude their width
  bool bTabsToSpaces = false;
  int nTabSize = 4;
  int nReferenceHighlighting = 0;

  // Connection
  bool bStayConnected = true;
  int nLogExecutionDays = 7;  // 0: no execution history
  int nIsolationLevel = 0xDEFA;  // 0xDEFA: the driver's default
  int nTimeout = 0;              // seconds

  // Database explorer
  std::int32_t nLoadMask = 0x5FFC0;
  std::int32_t nDetailMask = 0x5FF80;
  int nDoubleClickAction = 0;  // 0 definition, 1 data, 2 insert the name

  // Script
  bool bApplyChanges = true;
  bool bReplaceParameters = true;
  bool bWarnAboutUpdates = true;
  int nStopOnError = 2;       // three-state
  int nShowResultDialog = 2;  // three-state
  int nShowMessageView = 1;   // three-state
  bool bHighlightErrors = true;
  String strStatementDelimiter = u";";
  String strLineComment = u"--";
  String strBlockComment = u"/*";
  String strStringifyOperator = u"\"\" +";

  // Result
  bool bAutoSizeColumns = true;
  bool bTabbedResults = true;
  int nFocusResults = 2;   // three-state
  int nCopyWithHeader = 2; // three-state
  bool bNaturalSort = true;
  bool bHorizontalSplitter = true;
  bool bEditableResults = true;
  int nResultFormat = 1;  // 0 text, 1 grid
  bool bGroupIntegers = true;
  bool bGroupDecimals = true;
  String strDatePattern = u"yyyy-mm-dd";
  String strTimePattern = u"hh:mm:ss";
  String strTimestampPattern = u"yyyy-mm-dd-hh.mm.ss";
  String strNullText = u"(null)";
  String strDoubleFormat = u"%.38g";
  int nAggregateKind = 6;  // 0 none ... 6 sum
  int nMaxColumnWidthChars = 50;

  // Formatter: line breaks are 0x80000000 (on) or 0x7FFFFFFF (off)
  std::int32_t nBreakUpdateList = INT32_MIN;
  std::int32_t nBreakSelectList = INT32_MIN;
  std::int32_t nBreakGroupOrderList = INT32_MIN;
  std::int32_t nBreakColumnList = INT32_MIN;
  std::int32_t nBreakValueList = INT32_MIN;
  std::int32_t nBreakInList = INT32_MAX;
  bool bBreakBeforeComma = false;
  int nKeywordCase = 2;  // 0 none, 1 lower, 2 upper, 3 title, 4 camel
  int nAliasCase = 1;
  int nVariableCase = 0;
  int nOtherCase = 0;
  String strStandardDictionary = u"Standard.dic";
  String strUserDictionary = u"User.dic";

  // Other
  int nRtlLayout = 2;  // 0 left-to-right, 1 right-to-left, 2 automatic
  bool bAlternateTheme = false;
  char16_t cCsvDelimiter = u',';
  String strTempFilePath;  // empty: the private per-user folder

  // Synchronization script and data comparison
  String strTempTablePrefix = u"z";
  bool bSyncColumnOrder = true;
  bool bSyncKeepTargetTablespaces = false;
  bool bKeepEqualRows = true;

  // Locale separators (read once at start-up)
  char16_t cDecimalSeparator = u'.';
  char16_t cGroupSeparator = u',';
};

class COptions {
 public:
  // The snapshot in force now; never null.
  static std::shared_ptr<const TOptions> Current();
  // Makes `options` the snapshot in force.
  static void Publish(TOptions options);
  // Restores the defaults (tests).
  static void Reset();
};

}  // namespace morvane
