/*
 * Builds and queries the shared DB2 keyword dictionary from a built-in table of words with flags
 * and relations, plus a text of built-in function signatures. Each entry is heap-owned through
 * m_storage, so its address stays fixed, while two parallel vectors, m_sorted with entry pointers
 * and m_folded with ASCII upper-cased words, are kept in the same sorted order for binary search.
 * BuildDb2 first inserts every table row, then resolves the relations against the complete set,
 * then reads the signature text, adding the functions the table lacks and storing each signature.
 * GetDb2Keywords builds the dictionary once and hands out that one instance afterwards.
 */
#include "core/sql/KeywordDictionary.h"

#include <algorithm>

#include "core/sql/TokenScanner.h"

namespace morvane {

namespace {

// The built-in table: word, flags, relations ("code Word, code Word"). Every related word is
// itself an entry of the table.
struct TKeywordRow {
  // The spelling stored as the entry's word; lookups ignore its ASCII case.
  const char16_t* pszWord;
  // Copied unchanged into the entry's nFlags by the first pass of BuildDb2.
  std::uint32_t nFlags;
  // Comma-separated items, each a decimal code, one blank and a word, resolved in the second pass;
  // empty when the word has no relations.
  const char16_t* pszRelations;
};

// Row order does not matter, because InsertKeyword puts each word at its sorted position. A word
// given in two rows would keep the first row's flags, since the later insert finds the existing
// entry and drops its own.
constexpr TKeywordRow kDb2Keywords[] = {
    {u"Current", 0x100001, u""},
    {u"Unsigned", 0x100001, u""},
    {u"Concat", 0x100002, u""},
    {u"Distinct", 0x100202, u"4 Row, 1 Select"},
    {u"Grouping", 0x100002, u""},
    {u"Insert", 0x100362, u"2 Grant, 2 Revoke, 2 Before, 2 After, 2 On, 2 Of"},
    {u"Left", 0x10A182, u""},
    {u"Repeat", 0x100312, u"2 End"},
    {u"Replace", 0x100002, u""},
    {u"Right", 0x10A182, u""},
    {u"Table", 0x100002, u""},
    {u"Value", 0x100002, u""},
    {u"Absolute", 0x100003, u""},
    {u"Action", 0x100003, u""},
    {u"Activate", 0x100003, u""},
    {u"Add", 0x100003, u""},
    {u"After", 0x100003, u""},
    {u"Alias", 0x100003, u""},
    {u"All", 0x100003, u""},
    {u"Allocate", 0x100153, u""},
    {u"Allow", 0x100103, u"3 Parallel"},
    {u"Alter", 0x100153, u"2 Grant, 2 Revoke"},
    {u"AlterIn", 0x100003, u""},
    {u"Always", 0x100003, u""},
    {u"And", 0x100193, u""},
    {u"Any", 0x100003, u""},
    {u"Are", 0x100003, u""},
    {u"As", 0x100003, u""},
    {u"Asc", 0x100003, u""},
    {u"Asensitive", 0x100003, u""},
    {u"Assertion", 0x100003, u""},
    {u"Associate", 0x100153, u""},
    {u"At", 0x100003, u""},
    {u"Atomic", 0x100003, u""},
    {u"Attributes", 0x100003, u""},
    {u"Authorization", 0x100003, u""},
    {u"Before", 0x100003, u""},
    {u"Begin", 0x100113, u""},
    {u"Between", 0x100003, u""},
    {u"Bind", 0x100003, u""},
    {u"BindAdd", 0x100003, u""},
    {u"Bit", 0x100003, u""},
    {u"Both", 0x100003, u""},
    {u"By", 0x100073, u"1 Order, 1 Group"},
    {u"Cache", 0x100003, u""},
    {u"Call", 0x100153, u"2 Final, 2 Null"},
    {u"Called", 0x100103, u"3 On"},
    {u"Capture", 0x100003, u""},
    {u"Cardinality", 0x100103, u""},
    {u"Cascade", 0x100003, u""},
    {u"Cascaded", 0x100003, u""},
    {u"Case", 0x100023, u"2 End"},
    {u"Catalog", 0x100003, u""},
    {u"CCSID", 0x100003, u""},
    {u"Changes", 0x100003, u""},
    {u"Check", 0x100003, u""},
    {u"Checked", 0x100003, u""},
    {u"Close", 0x100153, u""},
    {u"Cluster", 0x100003, u""},
    {u"Collate", 0x100003, u""},
    {u"Collation", 0x100003, u""},
    {u"Column", 0x100003, u""},
    {u"Command", 0x100003, u""},
    {u"Comment", 0x100003, u""},
    {u"Commit", 0x100153, u""},
    {u"Comparisons", 0x100003, u""},
    {u"Compound", 0x100003, u""},
    {u"Compress", 0x100003, u""},
    {u"Compression", 0x100003, u""},
    {u"Connect", 0x100003, u""},
    {u"Connection", 0x100003, u""},
    {u"Constraint", 0x100003, u""},
    {u"Constraints", 0x100003, u""},
    {u"Contains", 0x100103, u"3 SQL"},
    {u"Continue", 0x100003, u""},
    {u"Control", 0x100003, u""},
    {u"Corresponding", 0x100003, u""},
    {u"Create", 0x100153, u"2 Grant, 2 Revoke"},
    {u"CreateIn", 0x100003, u""},
    {u"CreateTab", 0x100003, u""},
    {u"Cross", 0x100183, u"3 Loop, 3 Hash, 3 Merge, 3 Remote, 3 Join"},
    {u"Current_Schema", 0x100003, u""},
    {u"Cursor", 0x100003, u""},
    {u"Cycle", 0x100003, u""},
    {u"Data", 0x100163, u"3 Initially"},
    {u"Database", 0x100003, u""},
    {u"DB2GENERAL", 0x100003, u""},
    {u"DB2GENRL", 0x100003, u""},
    {u"DB2SQL", 0x100203, u""},
    {u"DB2_RETURN_STATUS", 0x100003, u""},
    {u"DB2_TOKEN_STRING", 0x100003, u""},
    {u"DBADM", 0x100003, u""},
    {u"DBINFO", 0x100103, u"2 No"},
    {u"Deallocate", 0x100153, u""},
    {u"Declare", 0x100153, u""},
    {u"Default", 0x100003, u""},
    {u"Deferrable", 0x100003, u""},
    {u"Deferred", 0x100003, u""},
    {u"Definition", 0x100003, u""},
    {u"Delete", 0x100363, u"2 Grant, 2 Revoke, 2 Before, 2 After, 2 On, 2 Of, 3 From"},
    {u"Desc", 0x100003, u""},
    {u"Describe", 0x100003, u""},
    {u"Descriptor", 0x100003, u""},
    {u"Deterministic", 0x100103, u"2 Not"},
    {u"Diagnostics", 0x100003, u""},
    {u"Dimensions", 0x100003, u""},
    {u"Disable", 0x100003, u""},
    {u"Disallow", 0x100103, u"3 Parallel"},
    {u"Disconnect", 0x100003, u""},
    {u"Dispatch", 0x100003, u""},
    {u"Do", 0x100353, u""},
    {u"Domain", 0x100003, u""},
    {u"Drop", 0x100153, u"2 Grant, 2 Revoke, 2 On, 4 Primary, 4 Foreign, 4 Unique, 4 Check, 4 Constraint, 4 Column, 4 Restrict, 4 Materialized, 4 Query"},
    {u"DropIn", 0x100003, u""},
    {u"Dynamic", 0x100103, u"3 Result"},
    {u"Each", 0x100003, u""},
    {u"Echo", 0x100003, u""},
    {u"Else", 0x100193, u""},
    {u"ElseIf", 0x100143, u""},
    {u"Enable", 0x100003, u""},
    {u"Encryption", 0x100003, u""},
    {u"End", 0x100133, u""},
    {u"End-Exec", 0x100003, u""},
    {u"Ending", 0x100003, u""},
    {u"Enforced", 0x100003, u""},
    {u"Escape", 0x100003, u""},
    {u"Every", 0x100003, u""},
    {u"Except", 0x100183, u""},
    {u"Exception", 0x100003, u""},
    {u"Exclusive", 0x100003, u""},
    {u"Exec", 0x100153, u"2 Grant, 2 Revoke"},
    {u"Execute", 0x100153, u"2 Grant, 2 Revoke, 2 With"},
    {u"Exists", 0x100003, u""},
    {u"Exit", 0x100003, u""},
    {u"Explain", 0x100003, u""},
    {u"Export", 0x100003, u""},
    {u"External", 0x100103, u"2 No, 3 Name, 3 Action"},
    {u"Extract", 0x100003, u""},
    {u"False", 0x100003, u""},
    {u"Fenced", 0x100103, u"2 Not"},
    {u"Fetch", 0x100163, u"2 For"},
    {u"Final", 0x100103, u"2 No, 3 Call"},
    {u"First", 0x100003, u""},
    {u"Following", 0x100003, u""},
    {u"For", 0x101113, u""},
    {u"Force", 0x100003, u""},
    {u"Foreign", 0x100003, u""},
    {u"Found", 0x100003, u""},
    {u"From", 0x100183, u"2 Starting"},
    {u"Full", 0x10A183, u""},
    {u"Function", 0x100003, u""},
    {u"General", 0x100003, u""},
    {u"Generated", 0x100003, u""},
    {u"Get", 0x100103, u"3 Diagnostics"},
    {u"Global", 0x100003, u""},
    {u"Go", 0x100003, u""},
    {u"Goto", 0x100153, u""},
    {u"Grant", 0x100003, u""},
    {u"Group", 0x100183, u""},
    {u"Handler", 0x100003, u""},
    {u"Hash", 0x100073, u""},
    {u"Hashed_Value", 0x100003, u""},
    {u"Having", 0x100183, u""},
    {u"Hint", 0x100003, u""},
    {u"Hold", 0x100003, u""},
    {u"Identity", 0x100003, u""},
    {u"If", 0x100113, u"2 End"},
    {u"Immediate", 0x100003, u""},
    {u"Implicit_Schema", 0x100003, u""},
    {u"Import", 0x100003, u""},
    {u"In", 0x100003, u""},
    {u"Include", 0x100003, u""},
    {u"Inclusive", 0x100003, u""},
    {u"Increment", 0x100003, u""},
    {u"Index", 0x100003, u""},
    {u"Indexes", 0x100003, u""},
    {u"Indicator", 0x100003, u""},
    {u"Inherit", 0x100103, u"3 Special"},
    {u"Initially", 0x100003, u""},
    {u"Inner", 0x100183, u"3 Loop, 3 Hash, 3 Merge, 3 Remote, 3 Join"},
    {u"InOut", 0x100003, u""},
    {u"Input", 0x100003, u""},
    {u"Insensitive", 0x100003, u""},
    {u"Instead", 0x100003, u""},
    {u"Integrity", 0x100003, u""},
    {u"Intersect", 0x100183, u""},
    {u"Interval", 0x100003, u""},
    {u"Into", 0x100183, u""},
    {u"Is", 0x100003, u""},
    {u"Isolation", 0x100003, u""},
    {u"Iterate", 0x100103, u""},
    {u"Join", 0x109073, u""},
    {u"Key", 0x100003, u""},
    {u"Language", 0x100103, u"2 And, 2 Or"},
    {u"Last", 0x100003, u""},
    {u"Lateral", 0x100003, u""},
    {u"Leading", 0x100003, u""},
    {u"Leave", 0x100103, u""},
    {u"Level", 0x100003, u""},
    {u"Like", 0x100003, u""},
    {u"Load", 0x100003, u""},
    {u"Local", 0x100003, u""},
    {u"LocalDate", 0x100003, u""},
    {u"LocalTime", 0x100003, u""},
    {u"LocalTimestamp", 0x100003, u""},
    {u"Locator", 0x100003, u""},
    {u"Locators", 0x100003, u""},
    {u"Lock", 0x100003, u""},
    {u"Logged", 0x100003, u""},
    {u"Loop", 0x100313, u"2 End, 4 Join"},
    {u"Maintained", 0x100003, u""},
    {u"Matched", 0x100003, u""},
    {u"Materialized", 0x100003, u""},
    {u"MaxValue", 0x100003, u""},
    {u"Merge", 0x100163, u""},
    {u"MESSAGE_TEXT", 0x100003, u""},
    {u"MinPctUsed", 0x100003, u""},
    {u"MinValue", 0x100003, u""},
    {u"Mode", 0x100003, u""},
    {u"Modifies", 0x100103, u"3 SQL"},
    {u"Module", 0x100003, u""},
    {u"Name", 0x100003, u""},
    {u"Names", 0x100003, u""},
    {u"National", 0x100003, u""},
    {u"Natural", 0x100003, u""},
    {u"New", 0x100103, u"3 SavePoint"},
    {u"New_Table", 0x100003, u""},
    {u"Next", 0x100003, u""},
    {u"NextVal", 0x100003, u""},
    {u"No", 0x100103, u"3 External, 3 ScratchPad, 3 Final, 3 DBINFO, 3 SQL"},
    {u"None", 0x100003, u""},
    {u"Normalized", 0x100003, u""},
    {u"Not", 0x100103, u"3 Variant, 3 Deterministic, 3 Fenced"},
    {u"Null", 0x100003, u""},
    {u"Nulls", 0x100003, u""},
    {u"Of", 0x100003, u""},
    {u"Off", 0x100003, u""},
    {u"Old", 0x100103, u"3 SavePoint"},
    {u"Old_Table", 0x100003, u""},
    {u"On", 0x10A193, u""},
    {u"Only", 0x100003, u""},
    {u"Open", 0x100153, u""},
    {u"Optimization", 0x100003, u""},
    {u"Option", 0x100003, u""},
    {u"Options", 0x100003, u""},
    {u"Or", 0x100203, u"2 Create"},
    {u"Order", 0x10B183, u"2 No, 2 Cycle, 4 Of, 3 By"},
    {u"Organize", 0x100003, u""},
    {u"Out", 0x100003, u""},
    {u"Outer", 0x100073, u"3 Loop, 3 Hash, 3 Merge, 3 Remote, 3 Join"},
    {u"Output", 0x100003, u""},
    {u"Overflow", 0x100003, u""},
    {u"Overlaps", 0x100003, u""},
    {u"Pad", 0x100003, u""},
    {u"Padded", 0x100003, u""},
    {u"PageSize", 0x100003, u""},
    {u"Parallel", 0x100003, u""},
    {u"Parameter", 0x100103, u"3 Style, 3 CCSID"},
    {u"Partial", 0x100003, u""},
    {u"Partition", 0x100003, u""},
    {u"Partitioned", 0x100003, u""},
    {u"Partitioning", 0x100003, u""},
    {u"Partitions", 0x100003, u""},
    {u"Passthru", 0x100003, u""},
    {u"Password", 0x100003, u""},
    {u"Path", 0x100003, u""},
    {u"PctFree", 0x100003, u""},
    {u"Position", 0x100003, u""},
    {u"Preceding", 0x100003, u""},
    {u"Predicates", 0x100103, u""},
    {u"Prepare", 0x100153, u""},
    {u"Preserve", 0x100003, u""},
    {u"PrevVal", 0x100003, u""},
    {u"Primary", 0x100003, u""},
    {u"Prior", 0x100003, u""},
    {u"Privileges", 0x100003, u""},
    {u"Procedure", 0x100003, u""},
    {u"Program", 0x100103, u"3 Type"},
    {u"Public", 0x100003, u""},
    {u"Query", 0x100003, u""},
    {u"Quiesce_Connect", 0x100003, u""},
    {u"Range", 0x100003, u""},
    {u"Read", 0x100003, u""},
    {u"Reads", 0x100103, u"3 SQL"},
    {u"References", 0x100003, u""},
    {u"Referencing", 0x100103, u""},
    {u"Refresh", 0x100163, u"3 Deferred, 3 Immediate"},
    {u"Registers", 0x100003, u""},
    {u"Relative", 0x100003, u""},
    {u"Release", 0x100103, u"3 To, 3 SavePoint"},
    {u"Remote", 0x100073, u"3 Join"},
    {u"Rename", 0x100003, u""},
    {u"Reorg", 0x100003, u""},
    {u"Replicated", 0x100003, u""},
    {u"Reset", 0x100003, u""},
    {u"Resignal", 0x100103, u""},
    {u"Restart", 0x100003, u""},
    {u"Restrict", 0x100003, u""},
    {u"Result", 0x100103, u"3 Sets"},
    {u"Result_Set_Locator", 0x100003, u""},
    {u"Return", 0x100153, u"2 With"},
    {u"Returns", 0x100103, u""},
    {u"Reverse", 0x100003, u""},
    {u"Revoke", 0x100003, u""},
    {u"Rollback", 0x100153, u""},
    {u"Row", 0x100203, u"1 Distinct"},
    {u"RowNumber", 0x100003, u""},
    {u"Rows", 0x100003, u""},
    {u"RowSet", 0x100003, u""},
    {u"ROW_COUNT", 0x100003, u""},
    {u"Row_Number", 0x100003, u""},
    {u"Runstats", 0x100003, u""},
    {u"SavePoint", 0x100103, u"2 Old, 2 New, 2 Release, 2 To"},
    {u"Scans", 0x100003, u""},
    {u"Schema", 0x100003, u""},
    {u"ScratchPad", 0x100103, u"2 No"},
    {u"Scroll", 0x100003, u""},
    {u"Search", 0x100003, u""},
    {u"Section", 0x100003, u""},
    {u"Select", 0x100163, u"2 Grant, 2 Revoke"},
    {u"Sequence", 0x100003, u""},
    {u"Session", 0x100003, u""},
    {u"Set", 0x103183, u"2 Result"},
    {u"Sets", 0x100003, u""},
    {u"Signal", 0x100103, u""},
    {u"Size", 0x100003, u""},
    {u"Some", 0x100003, u""},
    {u"Source", 0x100103, u""},
    {u"Special", 0x100003, u""},
    {u"Specific", 0x100103, u""},
    {u"SQL", 0x100203, u"2 No, 4 Data"},
    {u"SQLCode", 0x100003, u""},
    {u"SQLError", 0x100003, u""},
    {u"SQLException", 0x100003, u""},
    {u"SQLID", 0x100003, u""},
    {u"SQLState", 0x100003, u""},
    {u"SQLWarning", 0x100003, u""},
    {u"Stacked", 0x100003, u""},
    {u"Start", 0x100003, u""},
    {u"Starting", 0x100003, u""},
    {u"Statement", 0x100003, u""},
    {u"Static", 0x100103, u""},
    {u"Style", 0x100003, u""},
    {u"Summary", 0x100003, u""},
    {u"Synonym", 0x100003, u""},
    {u"System", 0x100003, u""},
    {u"Template", 0x100003, u""},
    {u"Temporary", 0x100003, u""},
    {u"Terminate", 0x100003, u""},
    {u"Then", 0x100003, u""},
    {u"ThreadSafe", 0x100003, u""},
    {u"To", 0x100003, u""},
    {u"Trailing", 0x100003, u""},
    {u"Transaction", 0x100003, u""},
    {u"Transform", 0x100103, u"3 Group"},
    {u"Translation", 0x100003, u""},
    {u"Trigger", 0x100003, u""},
    {u"True", 0x100003, u""},
    {u"Type", 0x100003, u""},
    {u"Unbounded", 0x100003, u""},
    {u"Unchecked", 0x100003, u""},
    {u"Union", 0x100183, u""},
    {u"Unique", 0x100003, u""},
    {u"Unknown", 0x100003, u""},
    {u"Update", 0x100163, u"2 Grant, 2 Revoke, 2 Before, 2 After, 2 On, 2 Of, 2 For, 4 Command"},
    {u"Usage", 0x100003, u""},
    {u"Use", 0x100003, u""},
    {u"User", 0x100003, u""},
    {u"Using", 0x109193, u""},
    {u"Values", 0x100183, u""},
    {u"Variant", 0x100103, u"2 Not"},
    {u"Version", 0x100003, u""},
    {u"View", 0x100003, u""},
    {u"Volatile", 0x100003, u""},
    {u"When", 0x100163, u""},
    {u"Whenever", 0x100003, u""},
    {u"Where", 0x100183, u""},
    {u"While", 0x100313, u"2 End"},
    {u"With", 0x102303, u"4 Comparisons, 4 Default, 4 Restrict"},
    {u"Without", 0x100003, u""},
    {u"Work", 0x100003, u""},
    {u"Write", 0x100003, u""},
    {u"XMLElement", 0x100003, u""},
    {u"Abs", 0x100004, u""},
    {u"AbsVal", 0x100004, u""},
    {u"ACos", 0x100004, u""},
    {u"Application_ID", 0x100004, u""},
    {u"Ascii", 0x100004, u""},
    {u"ASin", 0x100004, u""},
    {u"ATan", 0x100004, u""},
    {u"ATan2", 0x100004, u""},
    {u"ATanH", 0x100004, u""},
    {u"Avg", 0x100004, u""},
    {u"Bit_Length", 0x100004, u""},
    {u"Cast", 0x100004, u""},
    {u"Ceil", 0x100004, u""},
    {u"Ceiling", 0x100004, u""},
    {u"Character_Length", 0x100004, u""},
    {u"Char_Length", 0x100004, u""},
    {u"Chr", 0x100004, u""},
    {u"Coalesce", 0x100004, u""},
    {u"Convert", 0x100004, u""},
    {u"Correlation", 0x100004, u""},
    {u"Cos", 0x100004, u""},
    {u"CosH", 0x100004, u""},
    {u"Cot", 0x100004, u""},
    {u"Count", 0x100004, u""},
    {u"Covariance", 0x100004, u""},
    {u"Current_Date", 0x100004, u""},
    {u"Current_Time", 0x100004, u""},
    {u"Current_Timestamp", 0x100004, u""},
    {u"Current_User", 0x100004, u""},
    {u"Day", 0x100004, u""},
    {u"DayName", 0x100004, u""},
    {u"DayOfWeek", 0x100004, u""},
    {u"DayOfWeek_ISO", 0x100004, u""},
    {u"DayOfYear", 0x100004, u""},
    {u"Days", 0x100004, u""},
    {u"Decrypt_Bin", 0x100004, u""},
    {u"Decrypt_Char", 0x100004, u""},
    {u"Degrees", 0x100004, u""},
    {u"Dense_Rank", 0x100004, u""},
    {u"Deref", 0x100004, u""},
    {u"Digits", 0x100004, u""},
    {u"DLComment", 0x100004, u""},
    {u"DLLinkType", 0x100004, u""},
    {u"DLNewCopy", 0x100004, u""},
    {u"DLPreviousCopy", 0x100004, u""},
    {u"DLReplaceContent", 0x100004, u""},
    {u"DLURLComplete", 0x100004, u""},
    {u"DLURLCompleteOnly", 0x100004, u""},
    {u"DLURLCompleteWrite", 0x100004, u""},
    {u"DLURLPath", 0x100004, u""},
    {u"DLURLPathOnly", 0x100004, u""},
    {u"DLURLPathWrite", 0x100004, u""},
    {u"DLURLScheme", 0x100004, u""},
    {u"DLURLServer", 0x100004, u""},
    {u"DLValue", 0x100004, u""},
    {u"Encrypt", 0x100004, u""},
    {u"Event_Mon_State", 0x100004, u""},
    {u"Exp", 0x100004, u""},
    {u"Floor", 0x100004, u""},
    {u"Generate_Unique", 0x100004, u""},
    {u"Get_Routine_Opts", 0x100004, u""},
    {u"Hex", 0x100004, u""},
    {u"Hour", 0x100004, u""},
    {u"Identity_Val_Local", 0x100004, u""},
    {u"Julian_Day", 0x100004, u""},
    {u"LCase", 0x100004, u""},
    {u"Length", 0x100004, u""},
    {u"Ln", 0x100004, u""},
    {u"Locate", 0x100004, u""},
    {u"Log", 0x100004, u""},
    {u"Log10", 0x100004, u""},
    {u"Long_VarChar", 0x100004, u""},
    {u"Long_VarGraphic", 0x100004, u""},
    {u"Lower", 0x100004, u""},
    {u"LTrim", 0x100004, u""},
    {u"Match", 0x100004, u""},
    {u"Max", 0x100004, u""},
    {u"Microsecond", 0x100004, u""},
    {u"Midnight_Seconds", 0x100004, u""},
    {u"Min", 0x100004, u""},
    {u"Minute", 0x100004, u""},
    {u"Mod", 0x100004, u""},
    {u"Month", 0x100004, u""},
    {u"MonthName", 0x100004, u""},
    {u"MQPublish", 0x100004, u""},
    {u"MQRead", 0x100004, u""},
    {u"MQReadCLOB", 0x100004, u""},
    {u"MQReceive", 0x100004, u""},
    {u"MQReceiveCLOB", 0x100004, u""},
    {u"MQSend", 0x100004, u""},
    {u"MQSubscribe", 0x100004, u""},
    {u"MQUnsubscribe", 0x100004, u""},
    {u"NullIf", 0x100004, u""},
    {u"Octet_Length", 0x100004, u""},
    {u"Over", 0x100004, u""},
    {u"PosStr", 0x100004, u""},
    {u"Power", 0x100004, u""},
    {u"Quarter", 0x100004, u""},
    {u"Radians", 0x100004, u""},
    {u"Raise_Error", 0x100004, u""},
    {u"Rand", 0x100004, u""},
    {u"Rank", 0x100004, u""},
    {u"REC2XML", 0x100004, u""},
    {u"Round", 0x100004, u""},
    {u"RTrim", 0x100004, u""},
    {u"Second", 0x100004, u""},
    {u"Session_User", 0x100004, u""},
    {u"Sign", 0x100004, u""},
    {u"Sin", 0x100004, u""},
    {u"SinH", 0x100004, u""},
    {u"SoundEx", 0x100004, u""},
    {u"Space", 0x100004, u""},
    {u"Sqrt", 0x100004, u""},
    {u"StdDev", 0x100004, u""},
    {u"SubStr", 0x100004, u""},
    {u"Substring", 0x100004, u""},
    {u"Sum", 0x100004, u""},
    {u"System_User", 0x100004, u""},
    {u"Table_Name", 0x100004, u""},
    {u"Table_Schema", 0x100004, u""},
    {u"Tan", 0x100004, u""},
    {u"TanH", 0x100004, u""},
    {u"Timestamp_Format", 0x100004, u""},
    {u"Timestamp_ISO", 0x100004, u""},
    {u"TimeZone_Hour", 0x100004, u""},
    {u"TimeZone_Minute", 0x100004, u""},
    {u"To_Char", 0x100004, u""},
    {u"To_Date", 0x100004, u""},
    {u"Translate", 0x100004, u""},
    {u"Trim", 0x100004, u""},
    {u"Trunc", 0x100004, u""},
    {u"Truncate", 0x100004, u""},
    {u"Type_ID", 0x100004, u""},
    {u"Type_Name", 0x100004, u""},
    {u"Type_Schema", 0x100004, u""},
    {u"UCase", 0x100004, u""},
    {u"Upper", 0x100004, u""},
    {u"VarChar_Format", 0x100004, u""},
    {u"Variance", 0x100004, u""},
    {u"Week", 0x100004, u""},
    {u"Week_ISO", 0x100004, u""},
    {u"Year", 0x100004, u""},
    {u"Zone", 0x100004, u""},
    {u"BigInt", 0x100005, u""},
    {u"Blob", 0x100005, u""},
    {u"Boolean", 0x100005, u""},
    {u"Char", 0x100005, u""},
    {u"Character", 0x100005, u""},
    {u"Clob", 0x100005, u""},
    {u"Datalink", 0x100005, u""},
    {u"Date", 0x100005, u""},
    {u"DBClob", 0x100005, u""},
    {u"Dec", 0x100005, u""},
    {u"Decimal", 0x100005, u""},
    {u"Double", 0x100005, u""},
    {u"Float", 0x100005, u""},
    {u"Graphic", 0x100005, u""},
    {u"Int", 0x100005, u""},
    {u"Integer", 0x100005, u""},
    {u"Long", 0x100005, u""},
    {u"NChar", 0x100005, u""},
    {u"Numeric", 0x100005, u""},
    {u"Precision", 0x100005, u""},
    {u"Real", 0x100005, u""},
    {u"SmallInt", 0x100005, u""},
    {u"Time", 0x100005, u""},
    {u"Timestamp", 0x100005, u""},
    {u"VarChar", 0x100005, u""},
    {u"VarGraphic", 0x100005, u""},
    {u"Varying", 0x100005, u""},
};

// The built-in function signatures, one text of items separated by single spaces.
constexpr const char16_t* kDb2Signatures =
    u"ABS(numeric_expression) "
    u"ACOS(numeric_expression) "
    u"APPLICATION_ID() "
    u"ASCII(character_expression) "
    u"ASIN(numeric_expression) "
    u"ATAN(numeric_expression) "
    u"ATAN2(numeric_expression, numeric_expression) "
    u"ATANH(numeric_expression) "
    u"CEILING(numeric_expression) "
    u"CEIL(numeric_expression) "
    u"CHR(integer_expression) "
    u"COALESCE(expression[,...n]) "
    u"CONCAT(expression[,...n]) "
    u"COS(numeric_expression) "
    u"COSH(numeric_expression) "
    u"COT(numeric_expression) "
    u"DAY(date_expression) "
    u"DAYNAME(date_expression) "
    u"DAYOFWEEK(date_expression) "
    u"DAYOFWEEK_ISO(date_expression) "
    u"DAYOFYEAR(date_expression) "
    u"DAYS(date_expression) "
    u"DECRYPT_BIN(encrypted_data[, password_string_expression]) "
    u"DECRYPT_CHAR(encrypted_data[, password_string_expression]) "
    u"DEGREES(numeric_expression) "
    u"DEREF(expression) "
    u"DIFFERENCE(character_expression, character_expression) "
    u"DIGITS(numeric_expression) "
    u"DLCOMMENT(datalink_expression) "
    u"DLLINKTYPE(datalink_expression) "
    u"DLNEWCOPY(data_location, has_token) "
    u"DLPREVIOUSCOPY(data_location, has_token) "
    u"DLREPLACECONTENT(data_location_target, data_location_source[, comment_string]) "
    u"DLURLCOMPLETE(datalink_expression) "
    u"DLURLCOMPLETEONLY(datalink_expression) "
    u"DLURLCOMPLETEWRITE(datalink_expression) "
    u"DLURLPATH(datalink_expression) "
    u"DLURLPATHONLY(datalink_expression) "
    u"DLURLPATHWRITE(datalink_expression) "
    u"DLURLSCHEME(datalink_expression) "
    u"DLURLSERVER(datalink_expression) "
    u"DLVALUE(data_location[, linktype_string[, comment_string]]) "
    u"ENCRYPT(data_string_expression[, password_string_expression[, hint_string_expression]]) "
    u"EVENT_MON_STATE(string_expression) "
    u"EXP(numeric_expression) "
    u"FLOOR(numeric_expression) "
    u"GETHINT(encrypted_data) "
    u"GENERATE_UNIQUE() "
    u"GET_ROUTINE_OPTS() "
    u"HASHEDVALUE(column_name) "
    u"HEX(string_expression) "
    u"HOUR(time_expression) "
    u"IDENTITY_VAL_LOCAL() "
    u"JULIAN_DAY(date_expression) "
    u"LCASE(character_expression) "
    u"LEFT(character_expression, integer_expression) "
    u"LENGTH(string_expression) "
    u"LN(numeric_expression) "
    u"LOCATE(search_string, source_string[, start]) "
    u"LOG(numeric_expression) "
    u"LOG10(numeric_expression) "
    u"LOWER(character_expression) "
    u"MICROSECOND(time_expression) "
    u"MIDNIGHT_SECONDS(time_expression) "
    u"MINUTE(time_expression) "
    u"MOD(numeric_expression, numeric_expression) "
    u"MONTH(date_expression) "
    u"MONTHNAME(date_expression) "
    u"MULTIPLY_ALT(exact_numeric_expression, exact_numeric_expression) "
    u"NULLIF(expression, expression) "
    u"POSSTR(source_string, search_string) "
    u"POWER(numeric_expression, numeric_expression) "
    u"QUARTER(date_expression) "
    u"RADIANS(numeric_expression) "
    u"RAISE_ERROR(sqlstate, diagnostic_string) "
    u"RAND([seed]) "
    u"REC2XML(decimal_constant, format_string, row_tag_string[, column_name,...n]) "
    u"REPEAT(string_expression, integer_expression) "
    u"REPLACE(source_string, search_string, replace_string) "
    u"RIGHT(character_expression, integer_expression) "
    u"ROUND(numeric_expression, integer_expression) "
    u"RTRIM(character_expression) "
    u"SECOND(time_expression) "
    u"SIGN(numeric_expression) "
    u"SIN(numeric_expression) "
    u"SINH(numeric_expression) "
    u"SOUNDEX(character_expression) "
    u"SPACE(integer_expression) "
    u"SQRT(numeric_expression) "
    u"SUBSTR(expression, start[, length]) "
    u"TABLE_NAME(objectname[, objectschema]) "
    u"TABLE_SCHEMA(objectname[, objectschema]) "
    u"TAN(numeric_expression) "
    u"TANH(numeric_expression) "
    u"TIMESTAMP_FORMAT(string_expression, format_string) "
    u"TIMESTAMP_ISO(timestamp_expression) "
    u"TIMESTAMPDIFF(integer_expression, result_of_subtracting_two_timestamps) "
    u"TO_CHAR(timestamp_expression, format_string) "
    u"TO_DATE(string_expression, format_string) "
    u"TRANSLATE(character_expression, [to_string_expression, from_string_expression[, pad_character]]) "
    u"TRUNC(numeric_expression, integer_expression) "
    u"TRUNCATE(numeric_expression, integer_expression) "
    u"TYPE_ID(expression) "
    u"TYPE_NAME(expression) "
    u"TYPE_SCHEMA(expression) "
    u"UPPER(character_expression) "
    u"UCASE(character_expression) "
    u"VALUE(expression[,...n]) "
    u"VARCHAR_FORMAT(timestamp_expression, format_string) "
    u"WEEK(date_expression) "
    u"WEEK_ISO(date_expression) "
    u"YEAR(date_expression)"
    ;

}  // namespace

// --- Case conversion -----------------------------------------------------------------

TKeywordCaseConverter KeywordCaseConverter(int nCaseCode) {
  // Code 1 gives lower case and code 2 upper case; any other code, 0 included, returns the word as
  // written.
  switch (nCaseCode) {
    case 1: return [](StringView w) { return ToLowerAscii(w); };
    case 2: return [](StringView w) { return ToUpperAscii(w); };
    // Returns its own String copy of the word, so every case hands the caller an owned result.
    default: return [](StringView w) { return String(w); };
  }
}

// --- Dictionary ----------------------------------------------------------------------

std::size_t CKeywordDictionary::LowerBound(StringView folded) const {
  // Binary search over m_folded, whose upper-cased words are in ascending code-unit order; the
  // comparator views each stored String, so no String is built for the probe.
  const auto it = std::lower_bound(m_folded.begin(), m_folded.end(), folded,
                                   [](const String& a, StringView b) { return StringView(a) < b; });
  // The index where `folded` is or would be inserted; it equals m_folded.size() when every stored
  // word sorts before it, and callers check that before indexing.
  return static_cast<std::size_t>(it - m_folded.begin());
}

// Returns the entry whose word equals `word` ignoring ASCII case, or null; a hit needs the whole
// folded word, never just a prefix.
const TKeyword* CKeywordDictionary::FindKeyword(StringView word) const {
  // Folding the word once and comparing folded words orders exactly as CompareWords does.
  char16_t buffer[64];
  String longWord;
  StringView folded;
  // Words of up to 64 code units are folded into the stack buffer, so the common lookup allocates
  // nothing; longer words are upper-cased into an allocated String that outlives the search.
  if (word.size() <= std::size(buffer)) {
    // Upper-casing each code unit on its own keeps the length, so the folded view covers exactly
    // word.size() units.
    for (std::size_t i = 0; i < word.size(); ++i) buffer[i] = ToUpperAscii(word[i]);
    folded = StringView(buffer, word.size());
  } else {
    longWord = ToUpperAscii(word);
    folded = longWord;
  }
  const std::size_t i = LowerBound(folded);
  // lower_bound only yields the first stored word not less than the probe; the equality test
  // rejects near misses, e.g. SELEC lands on SELECT and returns null.
  if (i < m_folded.size() && StringView(m_folded[i]) == folded) return m_sorted[i];
  return nullptr;
}

// Adds `entry` unless a word equal to it ignoring ASCII case exists; returns the entry now stored
// under that word and whether it was added. An existing entry comes back as it is: the passed
// entry, flags and relations included, is dropped.
std::pair<TKeyword*, bool> CKeywordDictionary::InsertKeyword(TKeyword entry) {
  String folded = ToUpperAscii(entry.strWord);
  const std::size_t i = LowerBound(folded);
  // When the word exists, m_storage is searched linearly for the owning pointer, so that the entry
  // can be returned without const; this cost grows with the dictionary and is paid on every
  // repeated insert, as in both later passes of BuildDb2.
  if (i < m_folded.size() && m_folded[i] == folded) {
    // Entries are only ever created here, so the stored entry may be handed out for change.
    for (auto& owned : m_storage)
      if (owned.get() == m_sorted[i]) return {owned.get(), false};
  }
  // Entries live behind unique_ptr, so growth of m_storage never moves them; m_sorted and every
  // relation keep raw pointers to them.
  m_storage.push_back(std::make_unique<TKeyword>(std::move(entry)));
  TKeyword* p = m_storage.back().get();
  // Both vectors are inserted at the same index, so m_sorted[i] stays the entry of m_folded[i] and
  // both stay sorted; each insert shifts the tail of both vectors.
  m_sorted.insert(m_sorted.begin() + static_cast<std::ptrdiff_t>(i), p);
  m_folded.insert(m_folded.begin() + static_cast<std::ptrdiff_t>(i), std::move(folded));
  // true only here: the entry was created by this call.
  return {p, true};
}

// Scans the signatures in stored order and returns the first whose text before its first '('
// equals `function` ignoring case. For example, atan matches only ATAN(numeric_expression), not
// ATAN2. Returns an empty view when nothing matches; a found view points into m_signatures and
// lasts while the dictionary does.
StringView CKeywordDictionary::FindSignature(StringView function) const {
  for (const String& s : m_signatures) {
    const std::size_t open = s.find(u'(');
    if (open != String::npos && EqualsNoCase(StringView(s).substr(0, open), function)) return s;
  }
  return {};
}

// Builds a fresh dictionary. convertCase spells only the words that the signature list introduces
// and the table lacks; when it is empty those words keep the list's spelling.
std::unique_ptr<CKeywordDictionary> CKeywordDictionary::BuildDb2(const TKeywordCaseConverter& convertCase) {
  auto dict = std::make_unique<CKeywordDictionary>();
  dict->m_storage.reserve(std::size(kDb2Keywords) + 8);

  // 1. The built-in table, then its relations once every entry exists.
  for (const TKeywordRow& row : kDb2Keywords) {
    TKeyword entry;
    entry.strWord = row.pszWord;
    entry.nFlags = row.nFlags;
    // The first pass only creates entries; relations wait for the second pass because a row may
    // name a word from a later row, as Distinct names Select.
    dict->InsertKeyword(std::move(entry));
  }
  for (const TKeywordRow& row : kDb2Keywords) {
    const StringView relations = row.pszRelations;
    // Rows without relations need no second look.
    if (relations.empty()) continue;
    // Inserting the row's word again acts as a lookup that yields a changeable pointer: the word
    // exists since the first pass, so the empty entry built here is discarded.
    TKeyword* entry = dict->InsertKeyword(TKeyword{String(row.pszWord), 0, {}}).first;
    std::size_t pos = 0;
    while (pos < relations.size()) {
      std::size_t end = relations.find(u',', pos);
      if (end == StringView::npos) end = relations.size();
      // Trim drops the blank after each comma, so 4 Row, 1 Select yields the items 4 Row and 1
      // Select, the code being the part before the blank.
      const StringView item = Trim(relations.substr(pos, end - pos));
      const std::size_t blank = item.find(u' ');
      // With no blank in an item, blank is npos and blank + 1 wraps to 0, so the whole item serves
      // both as the code text and as the word.
      const auto code = ParseInt32(item.substr(0, blank));
      const TKeyword* related = dict->FindKeyword(item.substr(blank + 1));
      // A code that fails to parse or a word absent from the dictionary drops just that relation;
      // the row's other items are still added, in their written order.
      if (code && related) entry->relations.push_back({*code, related});
      // Steps past the comma; after the last item pos lands one beyond the text and the loop ends.
      pos = end + 1;
    }
  }

  // 2. The signature list: every function named there is an entry; the ones the table lacks
  // become built-in functions spelled with the keyword case.
  const StringView text = kDb2Signatures;
  // Reads the signature text with the dictionary configuration; every non-empty token the loop
  // takes is treated as a function name.
  CTokenScanner scanner(TScannerConfig::Dictionary());
  scanner.SetText(text);
  CTokenScanner::TToken token;
  while (scanner.NextToken(token)) {
    // A token with no text names nothing and is skipped.
    if (token.Empty()) continue;
    const StringView word = token.Text(text);
    // A name the table already has keeps the table's spelling and flags, e.g. ABS returns the
    // entry Abs. Only new names such as DIFFERENCE take convertCase's spelling, e.g. difference
    // under code 1.
    TKeyword* entry = dict->InsertKeyword(TKeyword{convertCase ? convertCase(word) : String(word), 0, {}}).first;
    // Entries from the table keep their flags; the function flag is added only to an entry that is
    // neither built-in nor of any kind.
    if (!entry->IsBuiltIn() && entry->Kind() == TKeyword::kNoKind) entry->nFlags |= TKeyword::kFunction;
    // Only a name directly followed by '(' gets a signature; its argument list is skipped stop by
    // stop at ',' or ')' until the first ')'.
    if (token.cDelimiter == u'(' && token.nDelimiterLength > 0) {
      CTokenScanner::TToken arg;
      // If no ')' follows, end stays at the text's end and the signature runs to the end of the
      // list.
      std::size_t end = text.size();
      while (scanner.SkipToStop(u",)", arg)) {
        // Commas inside the list, such as the one in [,...n], only stop the skip and are passed
        // over; end becomes one past the first ')'.
        if (arg.cDelimiter == u')') {
          end = arg.nDelimiter + 1;
          break;
        }
      }
      // The signature is cut from the raw text, so it keeps the list's upper-case spelling
      // whatever convertCase does, e.g. ATAN2(numeric_expression, numeric_expression).
      dict->m_signatures.emplace_back(text.substr(token.nStart, end - token.nStart));
    }
  }
  // The entries, their relations and the signature list are complete; the caller takes ownership.
  return dict;
}

const CKeywordDictionary& GetDb2Keywords(const TKeywordCaseConverter& convertCase) {
  // A function-local static: built on the first call with that call's convertCase and shared
  // afterwards, so a converter passed on any later call is ignored. C++ runs this initialisation
  // once even when several threads make the first call together.
  static const std::unique_ptr<CKeywordDictionary> s_dictionary = CKeywordDictionary::BuildDb2(convertCase);
  return *s_dictionary;
}

}  // namespace morvane
