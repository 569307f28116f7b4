// The info zone's formatters: numbers and times to glyph indices, and its
// description for screen readers.
#include <gtest/gtest.h>

#include "glyphs.h"
#include "ui.h"

// The program's anchor block, which the rest of the window code names.
HAB hab = 0;

namespace {

// A short name for the empty cell keeps each row of expected glyphs on one line.
constexpr int B = GLYPH_BLANK;

// Zero leaves both cells empty, 7 fills the right one, and from 100 on the display stays at 99.
// The two values above 65535 guard against narrowing: 65536 + 5 cut to 16 bits would show as 5.
TEST(Glyphs, SongNumberIsRightAligned)
{
    struct Case {
        ULONG n;
        std::array<int, 2> glyphs;
    } cases[] = {{0, {B, B}},   {7, {B, 7}},     {10, {1, 0}},        {99, {9, 9}},
                 {100, {9, 9}}, {65535, {9, 9}}, {65536 + 5, {9, 9}}, {65536 + 100, {9, 9}}};
    for (const Case &c : cases)
        EXPECT_EQ(SongNumGlyphs(c.n), c.glyphs) << c.n;
}

TEST(Glyphs, QueueLengthIsLeftAligned)
{
    struct Case {
        ULONG n;
        std::array<int, 2> glyphs;
    } cases[] = {{0, {B, B}}, {7, {7, B}}, {12, {1, 2}}, {20, {2, 0}}, {250, {9, 9}}, {65536 + 7, {9, 9}}};
    for (const Case &c : cases)
        EXPECT_EQ(SongCountGlyphs(c.n), c.glyphs) << c.n;
}

// Cells are tens of minutes, minutes, tens of seconds, seconds, so 65 gives blank, 1, 0, 5.
// Negative times blank all four. 6000 s is 100 minutes, one more than two digits hold, and stops
// at 99:59.
TEST(Glyphs, TimeHasNoLeadingMinuteZero)
{
    struct Case {
        LONG t;
        std::array<int, 4> glyphs;
    } cases[] = {
        {-2, {B, B, B, B}},  {-3, {B, B, B, B}},   {0, {B, 0, 0, 0}},    {65, {B, 1, 0, 5}},
        {600, {1, 0, 0, 0}}, {3599, {5, 9, 5, 9}}, {6000, {9, 9, 5, 9}}, {0x7FFFFFFF, {9, 9, 5, 9}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeGlyphs(c.t), c.glyphs) << c.t;
}

TEST(Glyphs, ZoneText)
{
    char sz[200];
    FormatZoneText(sz, sizeof(sz), 1, 1, 3, 5, "satisfy");
    EXPECT_STREQ(sz, "Playing, song 1 of 3, 0:05, satisfy");
    // A negative time drops the time field together with its comma.
    FormatZoneText(sz, sizeof(sz), 2, 2, 3, -3, "b.xm");
    EXPECT_STREQ(sz, "Stopped, song 2 of 3, b.xm");
    FormatZoneText(sz, sizeof(sz), 0, 0, 0, -3, "Quavix 1.0");
    EXPECT_STREQ(sz, "Idle, song 0 of 0, Quavix 1.0");
    FormatZoneText(sz, sizeof(sz), 3, 4, 9, 125, "x");
    EXPECT_STREQ(sz, "Paused, song 4 of 9, 2:05, x");
    // Unlike the glyphs, the text has no two-digit limit, so numbers past 65535 must come out
    // whole.
    FormatZoneText(sz, sizeof(sz), 1, 65537, 100000, 5, "y");
    EXPECT_STREQ(sz, "Playing, song 65537 of 100000, 0:05, y");
    char tiny[8];
    FormatZoneText(tiny, sizeof(tiny), 1, 1, 3, 5, "a long title");
    EXPECT_EQ(strlen(tiny), 7u);  // cut, never overflowed
}

}  // namespace
