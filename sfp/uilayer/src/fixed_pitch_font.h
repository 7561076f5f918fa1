// Fonts for text the operator reads in columns (replies, logs): every character as wide as the next.
#pragma once

class QFont;
class QWidget;

namespace sfpui {

// Name of the boolean dynamic property a form sets on a control that shows such text. The control's
// point size in the form is kept; its family is chosen on the machine the program runs on.
inline constexpr const char* kFixedPitchProperty = "fixedPitch";

// True when every printable ASCII character of `font`, as this machine resolves it, advances by the
// same width. A family's own fixed-pitch flag is not enough: fontconfig leaves it unset for some
// monospaced families, and a family name such as "Monospace" may resolve to anything.
bool hasEqualAdvances(const QFont& font);

// `preferred` when its characters have equal advances, else the first family of the font database
// whose characters do, at the point size of `preferred`. With no such family on the machine,
// `preferred` itself.
QFont fixedPitchFont(const QFont& preferred);

// Gives the control the system's fixed font, checked and replaced as above, when the form asks for it.
void applyFixedPitchFont(QWidget* widget);

}  // namespace sfpui
