// Byte- and field-level mutations of module files: the values that break loaders and players.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qxfuzz {

// A header field worth hitting: where it is, how wide, which byte order.
struct Field {
    uint32_t offset;
    uint8_t width;  // 1, 2 or 4
    bool bigEndian;
};

struct Input {
    std::string name;  // where it came from, for the log
    std::string ext;   // format of the seed it descends from
    std::vector<uint8_t> bytes;
    std::vector<Field> fields;
};

// Reads "offset width[l|b]" lines, e.g. "12 2l"; a missing file gives no fields.
std::vector<Field> readFields(const std::string &path);

// A few stacked mutations of parent; donor (same format, may be parent) feeds splices.
std::vector<uint8_t> mutate(const Input &parent, const Input &donor, std::mt19937_64 &rng);

}  // namespace qxfuzz
