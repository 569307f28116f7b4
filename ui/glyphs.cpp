// Pure formatters behind the info zone's digit cells.
#include "glyphs.h"

#include <cstdio>

// Two digit cells hold at most 99: larger numbers show 99 rather than a
// misleading remainder.
static int Clamp99(ULONG n) { return n > 99 ? 99 : static_cast<int>(n); }

// Right-aligned against the slash: 7 gives blank and 7, 10 gives 1 and 0, and 0 leaves both cells
// blank.
std::array<int, 2> SongNumGlyphs(ULONG usNum)
{
    int n = Clamp99(usNum);
    int units = n % 10;
    if (units == 0 && n == 0)
        units = GLYPH_BLANK;
    return {n < 10 ? GLYPH_BLANK : n / 10, units};
}

// Left-aligned, so a single digit stays next to the slash: 3 gives 3 and blank, 12 gives 1 and 2.
std::array<int, 2> SongCountGlyphs(ULONG usCount)
{
    int n = Clamp99(usCount);
    if (n > 9)
        return {n / 10, n % 10};
    return {n == 0 ? GLYPH_BLANK : n, GLYPH_BLANK};
}

// A negative time blanks all four cells. Only the leading minute digit is blanked otherwise: 65
// seconds give blank, 1, 0, 5.
std::array<int, 4> TimeGlyphs(LONG lSeconds)
{
    if (lSeconds < 0)
        return {GLYPH_BLANK, GLYPH_BLANK, GLYPH_BLANK, GLYPH_BLANK};
    // Two minute cells: from 100 minutes on the clock stands at 99:59.
    if (lSeconds > 99 * 60 + 59)
        lSeconds = 99 * 60 + 59;
    int m = static_cast<int>(lSeconds / 60), s = static_cast<int>(lSeconds % 60);
    return {m / 10 == 0 ? GLYPH_BLANK : m / 10, m % 10, s / 10, s % 10};
}

// Writes the zone's state as one line of text, cut to cb bytes. Unlike the digit cells it does not
// clamp, so song 150 reads 150. A negative time is left out along with its comma.
void FormatZoneText(char *pszOut, size_t cb, USHORT usState, ULONG usNum, ULONG usCount, LONG lSeconds, PCSZ pszTitle)
{
    static const char *const apszState[] = {"Idle", "Playing", "Stopped", "Paused"};
    // States past the table read as Idle.
    const char *pszState = usState < 4 ? apszState[usState] : "Idle";
    if (lSeconds >= 0)
        snprintf(pszOut, cb, "%s, song %lu of %lu, %ld:%02ld, %s", pszState, static_cast<unsigned long>(usNum),
                 static_cast<unsigned long>(usCount), static_cast<long>(lSeconds / 60),
                 static_cast<long>(lSeconds % 60), pszTitle ? pszTitle : "");
    else
        snprintf(pszOut, cb, "%s, song %lu of %lu, %s", pszState, static_cast<unsigned long>(usNum),
                 static_cast<unsigned long>(usCount), pszTitle ? pszTitle : "");
}
