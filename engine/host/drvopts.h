// Options of our audio drivers, read from the engine's driver parameter text.
#pragma once

namespace qxdrv {

// Buffer sizes are 2^N bytes; values outside this range are pulled to its nearest end.
constexpr int kBufferExpMin = 12;  // 4 KiB
constexpr int kBufferExpMax = 19;  // 512 KiB
constexpr int kBufferExpDefault = 13;

struct DriverOptions {
    int device = 0;      // 0: the default device; N >= 1: the Nth device of the driver's list
    bool share = false;  // share=Y
    int bufferExp = kBufferExpDefault;
};

// Reads "device=%d,share=%s,buffer=%d" in any order. Keys are matched without regard
// to case and blanks around keys and values are ignored. Unknown keys, tokens without
// '=', and malformed values (not a whole decimal number that fits an int, a negative
// device, a share value other than Y/N, yes/no, 1/0) give that option its default;
// each occurrence of a key overrides the ones before. A null text gives all defaults.
DriverOptions ParseDriverOptions(const char *cmdline);

}  // namespace qxdrv
