/*
 * Converts the settings' font and colour items to and from Qt types. Face names pass through as
 * UTF-16 code units in both directions, and a size of zero or less becomes 10 points.
 */
#include "gui/app/SettingsQt.h"

#include <cmath>

namespace morvane::gui {

QFont ToQFont(const TFont& font) {
  QFont f(QString(reinterpret_cast<const QChar*>(font.strFace.data()), static_cast<qsizetype>(font.strFace.size())));
  f.setPointSizeF(font.dPoints > 0 ? font.dPoints : 10.0);
  // The weight is always reset to normal, whatever the family's default.
  f.setWeight(QFont::Normal);
  return f;
}

TFont FromQFont(const QFont& font) {
  TFont f;
  const QString family = font.family();
  f.strFace.assign(reinterpret_cast<const char16_t*>(family.utf16()), static_cast<std::size_t>(family.size()));
  // Half-point resolution, as stored.
  f.dPoints = font.pointSizeF() > 0 ? std::round(font.pointSizeF() * 2.0) / 2.0 : 10.0;
  return f;
}

QColor ToQColor(TColor color, const QPalette& pal) {
  if (!color.bSystem) {
    // Red sits in bits 0-7, green in 8-15 and blue in 16-23, so 0x0080FF gives red 255, green 128,
    // blue 0.
    return QColor(static_cast<int>(color.nValue & 0xFF), static_cast<int>((color.nValue >> 8) & 0xFF),
                  static_cast<int>((color.nValue >> 16) & 0xFF));
  }
  switch (color.nValue) {
    case kSysWindowText: return pal.color(QPalette::Active, QPalette::Text);
    case kSysWindow: return pal.color(QPalette::Active, QPalette::Base);
    case kSysHighlightText: return pal.color(QPalette::Active, QPalette::HighlightedText);
    case kSysHighlight: return pal.color(QPalette::Active, QPalette::Highlight);
    case kSysInactiveCaption: return pal.color(QPalette::Inactive, QPalette::Highlight);
    case kSysButtonFace: return pal.color(QPalette::Active, QPalette::Button);
    case kSysButtonShadow: return pal.color(QPalette::Active, QPalette::Mid);
    // An unknown system colour number falls back to the window text colour.
    default: return pal.color(QPalette::Active, QPalette::WindowText);
  }
}

}  // namespace morvane::gui
