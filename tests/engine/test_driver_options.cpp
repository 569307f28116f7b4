// The driver parameter text as our drivers read it: the program's own form and bad input.
#include "drvopts.h"

#include <gtest/gtest.h>

using qxdrv::DriverOptions;
using qxdrv::ParseDriverOptions;

namespace {

struct Case {
    const char *text;
    int device;
    bool share;
    int bufferExp;
};

std::ostream &operator<<(std::ostream &os, const Case &c) { return os << '"' << (c.text ? c.text : "(null)") << '"'; }

class DriverOptionsText : public ::testing::TestWithParam<Case> {};

TEST_P(DriverOptionsText, GivesTheseOptions)
{
    const Case &c = GetParam();
    DriverOptions o = ParseDriverOptions(c.text);
    EXPECT_EQ(o.device, c.device);
    EXPECT_EQ(o.share, c.share);
    EXPECT_EQ(o.bufferExp, c.bufferExp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverOptionsText,
    ::testing::Values(
        // The forms the settings produce.
        Case{"device=0,share=N,buffer=13", 0, false, 13}, Case{"device=0,share=Y,buffer=13", 0, true, 13},
        Case{"device=2,share=Y,buffer=16", 2, true, 16}, Case{"device=1,share=Y,buffer=15", 1, true, 15},
        Case{"device=-1,share=N,buffer=14", 0, false, 14},  // no device selected on the page
        // Missing parts and other orders.
        Case{nullptr, 0, false, 13}, Case{"", 0, false, 13}, Case{"device=3", 3, false, 13},
        Case{"buffer=12,device=4", 4, false, 12}, Case{"share=y", 0, true, 13}, Case{",,,", 0, false, 13},
        // Unknown options and tokens are ignored; keys ignore case and blanks.
        Case{"volume=9,device=2,colour=blue", 2, false, 13}, Case{"DEVICE=5,Share=yes,BUFFER=17", 5, true, 17},
        Case{" device = 6 , share = Y , buffer = 14 ", 6, true, 14}, Case{"device,share,buffer", 0, false, 13},
        Case{"devices=7,sharer=Y,buffers=15", 0, false, 13}, Case{"=,=3,==", 0, false, 13},
        // Malformed values fall back to the default.
        Case{"device=abc,share=maybe,buffer=lots", 0, false, 13}, Case{"device=2x,buffer=1e3", 0, false, 13},
        Case{"device=,share=,buffer=", 0, false, 13}, Case{"device=99999999999999999999", 0, false, 13},
        Case{"device=1.5,buffer=13.0", 0, false, 13},
        // Each occurrence overrides the ones before.
        Case{"device=1,device=2", 2, false, 13}, Case{"device=1,device=junk", 0, false, 13},
        // The buffer exponent is kept within 12 (4 KiB) and 19 (512 KiB).
        Case{"buffer=11", 0, false, 12}, Case{"buffer=0", 0, false, 12}, Case{"buffer=-40", 0, false, 12},
        Case{"buffer=19", 0, false, 19}, Case{"buffer=20", 0, false, 19}, Case{"buffer=2147483647", 0, false, 19},
        Case{"buffer=99999999999999999999999", 0, false, 19}, Case{"buffer=-99999999999999999999999", 0, false, 12},
        // Text after a terminating zero is not read; bytes outside ASCII are just garbage.
        Case{"device=4\0device=9", 4, false, 13}, Case{"device=\xff\xfe,share=\x80", 0, false, 13}));

}  // namespace
