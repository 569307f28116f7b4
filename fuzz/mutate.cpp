// Byte- and field-level mutations of module files: the values that break loaders and players.
#include "mutate.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qxfuzz {

namespace {

// Zero and one for speeds, tempos and counts; the edges of signed and unsigned
// ranges; small negatives for lengths that wrap a seek back onto itself.
constexpr uint8_t k8[] = {0, 1, 2, 0x0f, 0x10, 0x1f, 0x20, 0x3f, 0x40, 0x41, 0x7f, 0x80, 0x81, 0xc0, 0xfe, 0xff};
constexpr uint16_t k16[] = {0, 1, 2, 0x00ff, 0x0100, 0x0fff, 0x1000, 0x7fff, 0x8000, 0xfffe, 0xffff, 0xfff8};
constexpr uint32_t k32[] = {0,          1,          0x100,      0x10000,    0x1000000,  0x7fffffff,
                            0x80000000, 0xffffffff, 0xfffffffe, 0xfffffffc, 0xfffffff8, 0xfffffff0};

template <typename T, size_t N>
T pick(const T (&table)[N], std::mt19937_64 &rng)
{
    return table[rng() % N];
}

void put(std::vector<uint8_t> &b, size_t at, uint32_t value, int width, bool big)
{
    for (int i = 0; i < width && at + size_t(i) < b.size(); ++i) {
        const int shift = big ? 8 * (width - 1 - i) : 8 * i;
        b[at + size_t(i)] = uint8_t(value >> shift);
    }
}

uint32_t interesting(int width, std::mt19937_64 &rng)
{
    if (width == 1)
        return pick(k8, rng);
    if (width == 2)
        return rng() % 4 ? pick(k16, rng) : pick(k8, rng);
    return rng() % 4 ? pick(k32, rng) : pick(k16, rng);
}

// Positions near the start are headers in every format here: favour them.
size_t position(size_t size, std::mt19937_64 &rng)
{
    if (size == 0)
        return 0;
    if (rng() % 2)
        return rng() % std::min<size_t>(size, 384);
    return rng() % size;
}

void mutateOnce(std::vector<uint8_t> &b, const Input &parent, const Input &donor, std::mt19937_64 &rng)
{
    if (b.empty()) {
        b = parent.bytes;
        return;
    }
    const size_t at = position(b.size(), rng);
    switch (rng() % 16) {
    case 0:
    case 1:
    case 2:
    case 3:
        if (!parent.fields.empty()) {
            const Field &f = parent.fields[rng() % parent.fields.size()];
            put(b, f.offset, interesting(f.width, rng), f.width, f.bigEndian);
            break;
        }
        [[fallthrough]];
    case 4:
    case 5: b[at] = pick(k8, rng); break;
    case 6: b[at] = uint8_t(rng()); break;
    case 7: put(b, at, interesting(2, rng), 2, rng() % 2); break;
    case 8: put(b, at, interesting(4, rng), 4, rng() % 2); break;
    case 9: b[at] = uint8_t(b[at] + int(rng() % 33) - 16); break;
    case 10: b[at] ^= uint8_t(1u << (rng() % 8)); break;
    case 11:
        if (rng() % 4 == 0)
            b.resize(at);
        break;
    case 12: {
        const size_t len = std::min(b.size() - at, size_t(1 + rng() % 64));
        b.erase(b.begin() + long(at), b.begin() + long(at + len));
        break;
    }
    case 13: {
        const size_t from = rng() % b.size();
        const size_t len = std::min(b.size() - from, size_t(1 + rng() % 64));
        std::vector<uint8_t> chunk(b.begin() + long(from), b.begin() + long(from + len));
        b.insert(b.begin() + long(at), chunk.begin(), chunk.end());
        break;
    }
    case 14:
        if (!donor.bytes.empty()) {
            const size_t from = rng() % donor.bytes.size();
            const size_t len = std::min({donor.bytes.size() - from, b.size() - at, size_t(1 + rng() % 128)});
            std::copy_n(donor.bytes.begin() + long(from), len, b.begin() + long(at));
        }
        break;
    default: {
        // Pattern data: large effect numbers and parameters over a stretch.
        const size_t len = std::min(b.size() - at, size_t(4 + rng() % 60));
        const size_t stride = 1 + rng() % 6;
        for (size_t i = 0; i < len; i += stride)
            b[at + i] = rng() % 2 ? pick(k8, rng) : uint8_t(0x80 | rng());
        break;
    }
    }
}

}  // namespace

std::vector<Field> readFields(const std::string &path)
{
    std::vector<Field> fields;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        uint32_t offset = 0;
        std::string field;
        if (!(ls >> offset >> field) || field.empty())
            continue;
        const int width = field[0] - '0';
        if (width != 1 && width != 2 && width != 4)
            continue;
        fields.push_back({offset, uint8_t(width), field.size() > 1 && field[1] == 'b'});
    }
    return fields;
}

std::vector<uint8_t> mutate(const Input &parent, const Input &donor, std::mt19937_64 &rng)
{
    std::vector<uint8_t> b = parent.bytes;
    int count = 1;
    while (count < 16 && rng() % 2)
        ++count;
    for (int i = 0; i < count; ++i)
        mutateOnce(b, parent, donor, rng);
    return b;
}

}  // namespace qxfuzz
