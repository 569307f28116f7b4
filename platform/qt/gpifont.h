// Fonts ("8.Helv") and colours of presentation parameters, the default font
// that every presentation space starts with, and the program's texts as
// they are drawn (text.h).
#pragma once

#include "pm.h"
#include "text.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace qxp {

// Parses "<points>.<face>[.Bold][.Italic]" into a font: "Helv" and
// "System Proportional" are DejaVu Sans, "System VIO" and "Courier" DejaVu
// Sans Mono, "Tms Rmn" DejaVu Serif, any other face DejaVu Sans. Points
// become pixels at 96 dots per inch. false for a malformed text (no size,
// size 0 or above 200, no face), and *pfont is left alone.
bool fontFromPresParam(const char *pszFont, QFont *pfont);

// The font of a window without a font presentation parameter and of a
// memory presentation space: "10.System Proportional".
QFont defaultFont();

// A window's colour presentation parameter (0x00RRGGBB; its own, else its
// parent's), else the fallback.
QColor presColor(HWND hwnd, ULONG id, const QColor &fallback);

}  // namespace qxp
