// Settings that take effect only at the next start, and the notice shown when they change.
#pragma once

#include "core/base/Options.h"
#include "core/base/Text.h"

namespace morvane {

// True when a change from `before` to `after` needs a restart (right-to-left layout,
// alternate theme).
bool NeedsRestart(const TOptions& before, const TOptions& after);

// "Please restart Morvane in order to have new setting in effect".
String RestartNoticeText(StringView applicationName);

}  // namespace morvane
