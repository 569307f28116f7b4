// The one rule by which the window system reads a text given as bytes, for
// every window, control, menu, message box, the container, drawn text and
// the accessibility layer: valid UTF-8 is UTF-8 (the file names of this
// system), anything else ISO 8859-1; a text known to be in a code page
// (CP_437, CP_ISO8859_1: the texts of modules) is read in it. The bytes are
// kept where they were given, so a path still names its file.
#pragma once

#include "pm.h"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace qxp {

// CP_AUTO (0) is the rule above; CP_UTF8 reads malformed sequences as
// U+FFFD; an unknown code page reads as CP_AUTO.
QString textFromBytes(const char *text, qsizetype length, ULONG codepage = CP_AUTO);
inline QString textFromBytes(std::string_view text, ULONG codepage = CP_AUTO)
{
    return textFromBytes(text.data(), static_cast<qsizetype>(text.size()), codepage);
}
inline QString textFromBytes(const char *psz) { return psz ? textFromBytes(std::string_view(psz)) : QString(); }

// The way back, for a text that Qt gives (typed, or asked for by an
// assistive tool): UTF-8, which textFromBytes reads as the same text.
QByteArray bytesFromText(const QString &text);

}  // namespace qxp
