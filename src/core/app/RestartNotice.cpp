/*
 * Compares two option sets on the two fields that need a restart, and builds the notice text
 * naming the application.
 */
#include "core/app/RestartNotice.h"

#include "core/base/Format.h"

namespace morvane {

bool NeedsRestart(const TOptions& before, const TOptions& after) {
  return before.nRtlLayout != after.nRtlLayout || before.bAlternateTheme != after.bAlternateTheme;
}

String RestartNoticeText(StringView applicationName) {
  return Format(u"Please restart %s in order to have new setting in effect", applicationName);
}

}  // namespace morvane
