// Process-wide options, read through an immutable snapshot.
//
// Any thread may take `COptions::Current()` and keep the snapshot as long as it likes; the
// values inside never change. Changing an option publishes a whole new snapshot, which later
// readers see; a worker that took the old one keeps a consistent view until it asks again.
#pragma once

#include <memory>

#include "core/base/Text.h"

namespace morvane {

struct TOptions {
  // Identifiers
  char16_t cIdentifierQuote = u'"';  // 0: names are never delimited
  bool bCaseSensitiveNames = false;

  // Display of values
  String strNullText = u"(null)";
  String strDatePattern = u"yyyy-mm-dd";
  String strTimePattern = u"hh:mm:ss";
  String strTimestampPattern = u"yyyy-mm-dd-hh.mm.ss";
  String strDoubleFormat = u"%.38g";
  bool bGroupIntegers = true;
  bool bGroupDecimals = true;
  bool bNaturalSort = true;
  int nAggregateKind = 6;  // 0 none ... 6 sum

  // Locale separators (read once at start-up)
  char16_t cDecimalSeparator = u'.';
  char16_t cGroupSeparator = u',';

  // Editor
  int nTabSize = 4;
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
