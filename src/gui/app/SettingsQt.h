// Fonts and colours of the settings as Qt sees them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "core/app/Settings.h"

namespace morvane::gui {

// A font item: its face at its point size (points do not depend on the screen's DPI).
QFont ToQFont(const TFont& font);
TFont FromQFont(const QFont& font);

// A colour item: an RGB value as itself, a system colour from the palette's matching role.
QColor ToQColor(TColor color, const QPalette& palette);

}  // namespace morvane::gui
