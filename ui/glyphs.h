// Pure formatters from the info zone's numbers to glyph indices: digit d is
// index d, GLYPH_BLANK the glyph with every segment dark.
#pragma once

#include <array>

#include "pm.h"

#define GLYPH_BLANK 10

// Song number, right-aligned before the slash: {tens, units}.
std::array<int, 2> SongNumGlyphs(ULONG usNum);
// Queue length, left-aligned after the slash: {first, second}.
std::array<int, 2> SongCountGlyphs(ULONG usCount);
// Play time: {minute tens, minute units, second tens, second units}; blank
// for a negative time, minutes without a leading zero.
std::array<int, 4> TimeGlyphs(LONG lSeconds);

// The zone's description for screen readers:
// "<State>, song <n> of <count>, <m:ss>, <title>", the time left out while
// the digits are blank.
void FormatZoneText(char *pszOut, size_t cb, USHORT usState, ULONG usNum, ULONG usCount, LONG lSeconds, PCSZ pszTitle);
