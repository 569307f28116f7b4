// Small valid modules of every format the engine loads, to start the fuzzer from.
#include "seeds.h"

#include "modgen.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace qxfuzz {

namespace {

// A growing file with the header fields it has written marked for the mutator.
struct Writer {
    // The file image as it grows. Offsets handed to mark, put16 and put32 index into it, so bytes
    // are only appended or overwritten in place; inserting or removing any in the middle would
    // shift what is already marked.
    std::vector<uint8_t> b;
    // One entry for each marked field, as offset, width and byte order in text: "950 1" for a
    // single byte, "32 2l" for a little-endian word, "42 2b" for a big-endian one. save writes
    // them out one to a line.
    std::vector<std::string> fields;

    size_t at() const { return b.size(); }
    // Records a place only and neither reads nor changes b, so it works equally on bytes already
    // there, as in fromModgen, and on bytes about to be appended. A width of 1 carries no order
    // letter.
    void mark(size_t offset, int width, bool big = false)
    {
        fields.push_back(std::to_string(offset) + " " + std::to_string(width) + (width > 1 ? (big ? "b" : "l") : ""));
    }
    void u8(unsigned v, bool hot = false)
    {
        // The mark has to come before the push, while at() is still the offset of the byte about
        // to be written. The wider writers below keep the same order.
        if (hot)
            mark(at(), 1);
        b.push_back(uint8_t(v));
    }
    void le16(unsigned v, bool hot = false)
    {
        if (hot)
            mark(at(), 2);
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void be16(unsigned v, bool hot = false)
    {
        if (hot)
            mark(at(), 2, true);
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    void le32(uint32_t v, bool hot = false)
    {
        if (hot)
            mark(at(), 4);
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    void be32(uint32_t v, bool hot = false)
    {
        if (hot)
            mark(at(), 4, true);
        for (int i = 3; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    // Writes exactly width bytes: a shorter string is padded with zeros and a longer one is cut.
    // No terminator is added when the string fills the width, which is what the signatures need:
    // text("AMF", 3) gives three bytes and nothing more.
    void text(const char *s, size_t width)
    {
        const size_t n = std::strlen(s);
        for (size_t i = 0; i < width; ++i)
            b.push_back(i < n ? uint8_t(s[i]) : 0);
    }
    void fill(size_t n, uint8_t v = 0) { b.insert(b.end(), n, v); }
    // A short looped wave: loud enough that a voice really mixes.
    void wave(size_t n)
    {
        // Bit 3 of the index flips every 8 bytes, so a period is 16 bytes and the usual 64-byte
        // wave holds four whole periods and loops without a jump. Read as signed bytes the two
        // levels are -96 and 96; read as unsigned they lie 32 either side of 128.
        for (size_t i = 0; i < n; ++i)
            b.push_back(uint8_t((i & 8) ? 0x60 : 0xa0));
    }
    // Overwrites two bytes that must already exist; the vector does not grow here. It serves
    // lengths and positions known only after the data behind them is written. A mark made when the
    // placeholder was appended stays right, since nothing moves.
    void put16(size_t offset, unsigned v, bool big = false)
    {
        b[offset + (big ? 1 : 0)] = uint8_t(v);
        b[offset + (big ? 0 : 1)] = uint8_t(v >> 8);
    }
    // Little-endian only. The big-endian offsets in med() are patched by a lambda of its own.
    void put32(size_t offset, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[offset + size_t(i)] = uint8_t(v >> (8 * i));
    }
};

// ---- The four formats our fixture writer makes, with their header fields marked. ----

modgen::Song smallSong()
{
    // The song is kept tiny but touches several paths at once: a looped sample, a volume envelope,
    // notes with and without a volume of their own, and four different effects spread over the
    // four channels.
    modgen::Song song;
    song.name = "seed";
    song.channels = 4;
    modgen::Sample s;
    s.name = "wave";
    // The same square shape as Writer::wave, in 16-bit samples: eight at -8000, then eight at
    // 8000, four periods in all. The loop covers all 64.
    for (int i = 0; i < 64; ++i)
        s.pcm.push_back(int16_t((i & 8) ? 8000 : -8000));
    s.loopLength = 64;
    song.samples.push_back(s);
    modgen::Instrument in;
    in.name = "ins";
    // Position and level pairs: full at 0, half at 8, silent at 16. The IT case of fromModgen and
    // the envelope in imf() use the same three points.
    in.volumeEnvelope = {{0, 64}, {8, 32}, {16, 0}};
    song.instruments.push_back(in);
    // Eight rows of four channels; at() takes the row first and the channel second.
    modgen::Pattern p(8, 4);
    p.at(0, 0) = {modgen::note(4, 0), 1, 64, modgen::Effect::Speed, 3};
    p.at(0, 1) = {modgen::note(4, 4), 1, 48, modgen::Effect::Tempo, 125};
    p.at(2, 2) = {modgen::note(4, 7), 1, modgen::kNoVolume, modgen::Effect::Vibrato, 0x44};
    p.at(4, 3) = {modgen::note(5, 0), 1, modgen::kNoVolume, modgen::Effect::VolSlide, 0x0f};
    song.patterns.push_back(p);
    // The single pattern is listed twice, so playback passes from one order to the next instead of
    // ending after eight rows.
    song.orders = {0, 0};
    return song;
}

// The bytes come finished from modgen::write, so the fields are marked afterwards by offset. Fixed
// header fields use constants; whatever lies behind a table of variable length is found by
// following the counts and pointers in the file itself.
Writer fromModgen(modgen::Format format)
{
    Writer w;
    w.b = modgen::write(format, smallSong());
    // Neither reader checks bounds, so each offset must lie inside the written file. Bytes b0 14
    // give 0x14b0.
    auto le16at = [&](size_t o) { return unsigned(w.b[o] | w.b[o + 1] << 8); };
    auto le32at = [&](size_t o) { return uint32_t(le16at(o) | uint32_t(le16at(o + 2)) << 16); };
    switch (format) {
    case modgen::Format::MOD:
        // The MOD header has fixed offsets: the order count at 950, the byte after it, then the
        // first four entries of the order table from 952. The sample fields below are big-endian
        // words, unlike those of the other three formats here.
        w.mark(950, 1);
        w.mark(951, 1);
        for (size_t o = 952; o < 956; ++o)
            w.mark(o, 1);
        // Sample headers are 30 bytes long and start at 20. The offsets in the inner list are
        // those of the first header counted from the file start, so the sum comes to 30 * s + o:
        // 42, 46 and 48 for the first sample, 72, 76 and 78 for the second.
        for (size_t s = 0; s < 2; ++s)
            for (size_t o : {42, 46, 48})
                w.mark(20 + 30 * s + o - 20, 2, true);
        w.mark(44, 1);
        w.mark(45, 1);
        break;
    case modgen::Format::S3M: {
        for (size_t o : {0x20, 0x22, 0x24, 0x26, 0x28, 0x2a})
            w.mark(o, 2);
        for (size_t o : {0x30, 0x31, 0x32, 0x33, 0x35, 0x40, 0x41, 0x60, 0x61})
            w.mark(o, 1);
        // The order list starts at 0x60 and the sample pointers follow it directly, so their place
        // depends on the order count: with 2 orders the first pointer is at 0x62. Pointers count
        // 16-byte paragraphs, so a stored 8 means offset 128.
        const unsigned ordnum = le16at(0x20);
        const size_t smpPara = 0x60 + ordnum;
        const size_t smp = size_t(le16at(smpPara)) * 16;
        w.mark(smpPara, 2);
        // The pointer was read from the file, so the sample header is marked only if it lies
        // within the data.
        if (smp + 0x30 < w.b.size()) {
            w.mark(smp, 1);
            for (size_t o : {0x10, 0x14, 0x18, 0x20})
                w.mark(smp + o, 4);
            w.mark(smp + 0x0d, 2);
            w.mark(smp + 0x1c, 1);
            w.mark(smp + 0x1f, 1);
        }
        break;
    }
    case modgen::Format::XM: {
        w.mark(60, 4);
        for (size_t o : {64, 66, 68, 70, 72, 74, 76, 78})
            w.mark(o, 2);
        w.mark(80, 1);
        w.mark(81, 1);
        // The header size at 60 counts from its own position, not from the start of the file: a
        // stored 276 puts the first pattern at 336.
        const size_t pat = 60 + le32at(60);
        w.mark(pat, 4);
        w.mark(pat + 5, 2);
        w.mark(pat + 7, 2);
        // Steps over one pattern, its header plus its packed rows, to reach the first instrument.
        // This holds because smallSong has a single pattern; with a second one patEnd would land
        // on that pattern's header. A 9-byte header and 50 packed bytes put the instrument 59
        // bytes further on.
        const size_t patEnd = pat + le32at(pat) + le16at(pat + 7);
        if (patEnd + 40 < w.b.size()) {
            w.mark(patEnd, 4);
            w.mark(patEnd + 27, 2);
            w.mark(patEnd + 29, 4);
            // Envelope points and their counts sit after the keymap.
            const size_t env = patEnd + 33 + 96;
            // An envelope point is two words, four bytes, so o * 2 runs 0, 4, 8 up to 20 and marks
            // the position word of the first six points. The bytes from 96 on lie behind both
            // envelopes, each 12 points or 48 bytes long.
            for (size_t o = 0; o < 12; o += 2)
                w.mark(env + o * 2, 2);
            for (size_t o : {96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110})
                w.mark(env + o, 1);
        }
        break;
    }
    case modgen::Format::IT: {
        for (size_t o : {0x20, 0x22, 0x24, 0x26, 0x28, 0x2a, 0x2c, 0x2e})
            w.mark(o, 2);
        for (size_t o : {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x40, 0x80, 0xc0, 0xc1})
            w.mark(o, 1);
        const unsigned ordnum = le16at(0x20);
        // Behind the orders come the 32-bit offsets of instruments, samples and patterns, in that
        // order. As the song has one of each, they sit at 0xc0 + ordnum plus 0, 4 and 8. A second
        // instrument or sample would shift the later two.
        const size_t ins = le32at(0xc0 + ordnum);
        if (ins + 0x228 <= w.b.size()) {
            // Turn the volume envelope on, three points, so that mutations reach it.
            const size_t env = ins + 0x130;
            w.b[env] = 1;
            w.b[env + 1] = 3;
            // A point is a level byte and a little-endian tick word: 64 at tick 0, 32 at 8 and 0
            // at 16. The tick words of the first two points are therefore at env + 7 and env + 10.
            const uint8_t nodes[] = {64, 0, 0, 32, 8, 0, 0, 16, 0};
            std::memcpy(&w.b[env + 6], nodes, sizeof nodes);
            for (size_t e : {env, ins + 0x182, ins + 0x1d4})
                for (size_t o = 0; o < 6; ++o)
                    w.mark(e + o, 1);
            w.mark(env + 7, 2);
            w.mark(env + 10, 2);
            for (size_t o : {0x11, 0x12, 0x13, 0x18, 0x19, 0x1a})
                w.mark(ins + o, 1);
            w.mark(ins + 0x14, 2);
            // The keymap at 0x40 holds a note byte and a sample byte for each key, so key 48 has
            // its pair at 96 and 97.
            w.mark(ins + 0x40 + 96, 1);
            w.mark(ins + 0x40 + 97, 1);
        }
        const size_t smp = le32at(0xc0 + ordnum + 4);
        if (smp + 0x50 <= w.b.size()) {
            for (size_t o : {0x11, 0x12, 0x13, 0x2e, 0x2f, 0x4c, 0x4d, 0x4e, 0x4f})
                w.mark(smp + o, 1);
            for (size_t o : {0x30, 0x34, 0x38, 0x3c, 0x40, 0x44, 0x48})
                w.mark(smp + o, 4);
        }
        const size_t pat = le32at(0xc0 + ordnum + 8);
        if (pat + 8 <= w.b.size()) {
            w.mark(pat, 2);
            w.mark(pat + 2, 2);
        }
        break;
    }
    }
    return w;
}

// ---- Hand-made minimal files of the other formats, after their public descriptions. ----

// DSMI AMF 1.4: one order of four channels sharing one track, one sample.
Writer amf()
{
    Writer w;
    w.text("AMF", 3);
    w.u8(14);
    w.text("seed", 32);
    w.u8(1, true);    // samples
    w.u8(1, true);    // orders
    w.le16(1, true);  // tracks
    w.u8(4, true);    // channels
    // Panning is a signed byte: 0x100 - 32 is 224, the byte for -32, so channels alternate between
    // -32 and 32. All 32 entries must be written, but only those of the four channels in use are
    // marked.
    for (int c = 0; c < 32; ++c)
        w.u8((c & 1) ? 32 : 0x100 - 32, c < 4);
    w.u8(125, true);   // tempo
    w.u8(6, true);     // speed
    w.le16(64, true);  // rows of the order
    // Each of the four channels names track 1, so one stored track is enough for the whole order.
    for (int c = 0; c < 4; ++c)
        w.le16(1, true);
    w.u8(1, true);  // sample type
    w.text("wave", 32);
    w.text("wave.smp", 13);
    w.le32(1, true);   // sample number in file order
    w.le32(64, true);  // length
    w.le16(8363, true);
    w.u8(64, true);
    w.le32(0, true);
    w.le32(64, true);
    w.le16(1, true);  // track table: order track 1 is stored track 1
    const uint8_t track[][3] = {{0, 48, 63},    {0, 0x80, 0},  {1, 0x81, 3},
                                {2, 0x95, 125}, {3, 0x97, 10}, {0xff, 0xff, 0xff}};
    // The count is in entries of three bytes, not in bytes: 18 / 3 is 6, with the closing ff ff ff
    // counted as one of them.
    w.le16(sizeof track / 3, true);
    w.u8(0, true);
    for (const auto &t : track)
        for (uint8_t v : t)
            w.u8(v, true);
    w.wave(64);
    return w;
}

// DSIK RIFF: SONG block with orders and panning, one INST, one PATT.
Writer dsm()
{
    Writer w;
    w.text("RIFF", 4);
    // Chunk lengths are written as zero and patched once the chunk is complete. Each counts only
    // the bytes behind its own length field, which is why the starting position is taken after the
    // placeholder.
    const size_t riffLen = w.at();
    w.le32(0);
    w.text("DSMF", 4);
    w.text("SONG", 4);
    const size_t songLen = w.at();
    w.le32(0, true);
    const size_t songAt = w.at();
    w.text("seed", 28);
    w.le16(1);
    w.le16(0);
    w.le32(0);
    w.le16(2, true);  // orders
    w.le16(1, true);  // samples
    w.le16(1, true);  // patterns
    w.le16(4, true);  // channels
    w.u8(64, true);
    w.u8(64, true);
    w.u8(6, true);    // speed
    w.u8(125, true);  // tempo
    for (int c = 0; c < 16; ++c)
        w.u8((c & 1) ? 0x60 : 0x20, c < 4);
    for (int o = 0; o < 128; ++o)
        w.u8(o < 2 ? 0 : 0xff, o < 4);
    // The SONG body comes to 192 bytes: 64 up to and including the panning, then 128 orders. A
    // field added above is picked up here by itself.
    w.put32(songLen, uint32_t(w.at() - songAt));
    w.text("INST", 4);
    const size_t instLen = w.at();
    w.le32(0, true);
    const size_t instAt = w.at();
    w.text("wave.smp", 13);
    w.le16(3, true);  // looped, signed
    w.u8(64, true);
    w.le32(64, true);
    w.le32(0, true);
    w.le32(64, true);
    w.le32(0);
    w.le16(8363, true);
    w.le16(0);
    w.text("wave", 28);
    w.wave(64);
    w.put32(instLen, uint32_t(w.at() - instAt));
    w.text("PATT", 4);
    const size_t pattLen = w.at();
    w.le32(0, true);
    const size_t pattAt = w.at();
    // The pattern's own length word is the first thing in the PATT body, so length and pattAt are
    // the same offset here.
    const size_t length = w.at();
    w.le16(0, true);
    // Row 0: channel 0 note, instrument, volume and an effect; channel 1 a tempo.
    for (uint8_t v : {0xf0, 49, 1, 64, 0x0f, 0x03, 0x11, 0x0f, 125})
        w.u8(v, true);
    // A zero byte closes a row. It ends row 0 here, and the loop below writes one for each of the
    // other 63 rows, with an event before it in row 8.
    w.u8(0);
    for (int r = 1; r < 64; ++r) {
        if (r == 8)
            for (uint8_t v : {0x92, 30, 0x0a, 0x0f})
                w.u8(v, true);
        w.u8(0);
    }
    // The word counts itself: 2 for the word, 9 for row 0, 4 for the event in row 8 and 64 row
    // ends make 79. The PATT chunk length comes to the same 79.
    w.put16(length, unsigned(w.at() - length));
    w.put32(pattLen, uint32_t(w.at() - pattAt));
    // The outer length leaves out the RIFF tag and the length itself, 8 bytes. It must be patched
    // last, when no more data follows.
    w.put32(riffLen, uint32_t(w.at() - 8));
    return w;
}

// MikMod UNI 6: one pattern, one track used by four channels, one sample.
Writer uni()
{
    Writer w;
    w.text("UN06", 4);
    w.u8(0);
    w.be16(0, true);  // flags
    w.u8(4, true);    // channels
    w.u8(0, true);    // voices
    w.be16(1, true);  // positions
    w.be16(1, true);  // patterns
    w.be16(1, true);  // tracks
    w.be16(1, true);  // instruments
    w.be16(1, true);  // samples
    w.be16(0, true);  // restart position
    w.u8(6, true);    // speed
    w.u8(125, true);  // tempo
    w.u8(128, true);  // volume
    // String lengths are little-endian although the numbers around them are big-endian. The length
    // is exact and no terminator is stored, so it has to match the 4 bytes of text behind it.
    w.le16(4);
    w.text("seed", 4);  // song name
    w.le16(0);          // old type
    w.le16(0);          // comment
    w.u8(0, true);      // position 0
    for (int c = 0; c < 4; ++c)
        w.be16(c & 1 ? 192 : 64, true);
    for (int c = 0; c < 4; ++c)
        w.u8(64, true);
    w.be16(0x0002, true);  // signed
    w.be32(8363, true);
    w.u8(64, true);
    w.be16(128, true);
    w.be32(64, true);
    w.be32(0, true);
    w.be32(64, true);
    w.be32(0, true);
    w.be32(0, true);
    w.u8(64, true);
    for (int i = 0; i < 5; ++i)
        w.u8(0, true);
    w.le16(0);
    w.be16(64, true);  // rows
    for (int c = 0; c < 4; ++c)
        w.be16(0, true);
    // The track: row 0 has a note, the sample and a tempo, then 63 empty rows.
    const uint8_t track[] = {0x09, 1,    48,   2,    0,    18,   125,  3 + 0xa, 0x01,
                             0xe1, 0xe1, 0xe1, 0xe1, 0xe1, 0xe1, 0xe1, 0xc1,    0};
    w.be16(sizeof track, true);
    for (uint8_t v : track)
        w.u8(v, true);
    w.wave(64);
    return w;
}

// Oktalyzer IFF-like chunks: CMOD, SAMP, SPEE, SLEN, PLEN, PATT, PBOD, SBOD.
Writer okt()
{
    Writer w;
    w.text("OKTASONG", 8);
    w.text("CMOD", 4);
    w.be32(8, true);
    for (int c = 0; c < 4; ++c)
        w.be16(0, true);
    w.text("SAMP", 4);
    // One sample record is 32 bytes: name 20, length 4, two loop words, two single bytes and a
    // closing word. The sample length is in bytes but the loop in words, so 32 here spans the
    // whole 64-byte wave.
    w.be32(32, true);
    w.text("wave", 20);
    w.be32(64, true);
    w.be16(0, true);
    w.be16(32, true);
    w.u8(0);
    w.u8(64, true);
    w.be16(0);
    w.text("SPEE", 4);
    w.be32(2, true);
    w.be16(6, true);
    w.text("SLEN", 4);
    w.be32(2, true);
    w.be16(1, true);
    w.text("PLEN", 4);
    w.be32(2, true);
    w.be16(1, true);
    w.text("PATT", 4);
    w.be32(128, true);
    for (int o = 0; o < 128; ++o)
        w.u8(0, o < 2);
    w.text("PBOD", 4);
    // The row count word, then 8 rows of 4 channels at 4 bytes a cell: 130 bytes. This is a
    // constant rather than a patched value, so it must change with the loop below.
    w.be32(2 + 8 * 4 * 4, true);
    w.be16(8, true);  // rows
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool on = r == 0 || (r == 4 && c == 1);
            w.u8(on ? 13 : 0, true);
            w.u8(on ? 0 : 0, true);
            // Row 4 carries effect 28 with value 3 in all its channels. In the other rows channel
            // 2 has effect 31 and the rest have 0, each with the value 0x40.
            w.u8(r == 4 ? 28 : (c == 2 ? 31 : 0), true);
            w.u8(r == 4 ? 3 : 0x40, true);
        }
    w.text("SBOD", 4);
    w.be32(64, true);
    w.wave(64);
    return w;
}

// Composer 669: fixed header, one sample, one pattern of eight channels.
Writer six69()
{
    Writer w;
    w.text("if", 2);
    w.text("seed", 108);
    w.u8(1, true);  // samples
    w.u8(1, true);  // patterns
    w.u8(0, true);  // loop order
    for (int o = 0; o < 128; ++o)
        w.u8(o < 1 ? 0 : 0xff, o < 2);
    for (int o = 0; o < 128; ++o)
        w.u8(4, o < 2);
    // Three tables of 128 run in parallel, one entry per order: the pattern, its tempo and its
    // last row. 63 therefore plays all 64 rows.
    for (int o = 0; o < 128; ++o)
        w.u8(63, o < 2);
    w.text("wave.smp", 13);
    w.le32(64, true);
    w.le32(0, true);
    w.le32(64, true);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 8; ++c) {
            if (r == 0 && c < 2) {
                // The note sits in the upper six bits and the top of the sample number in the
                // lower two, so note 36 with sample 0 gives 0x90. An effect byte of 0xff means no
                // effect, and a note byte of 0xff an empty cell.
                w.u8((36 << 2) | 0, true);
                w.u8(0x0f, true);
                w.u8(c ? 0x51 : 0xff, true);  // tempo effect on channel 1
            } else {
                w.u8(0xff);
                w.u8(0);
                w.u8(0xff);
            }
        }
    w.wave(64);
    return w;
}

// MultiTracker: one track shared by four channels, one sample.
Writer mtm()
{
    Writer w;
    w.text("MTM", 3);
    w.u8(0x10);
    w.text("seed", 20);
    w.le16(1, true);  // tracks
    // Patterns and orders are stored as the last index, so 0 stands for one of each, whereas
    // tracks and samples just around them are plain counts.
    w.u8(0, true);    // last pattern
    w.u8(0, true);    // last order
    w.le16(0, true);  // comment length
    w.u8(1, true);    // samples
    w.u8(0);
    w.u8(64, true);  // rows
    w.u8(4, true);   // channels
    for (int c = 0; c < 32; ++c)
        w.u8((c & 1) ? 12 : 3, c < 4);
    w.text("wave", 22);
    w.le32(64, true);
    w.le32(0, true);
    w.le32(64, true);
    w.u8(0, true);
    w.u8(64, true);
    w.u8(0, true);
    for (int o = 0; o < 128; ++o)
        w.u8(0, o < 2);
    for (int r = 0; r < 64; ++r) {
        const bool on = r == 0;
        // Three bytes pack a cell: six bits of note, six of sample, four of effect, then the
        // value. Note 36 and sample 1 with effect 15 become 0x90, 0x1f, 3.
        w.u8(on ? (36 << 2) : 0, on);
        w.u8(on ? (1 << 4) | 0x0f : 0, on);
        w.u8(on ? 3 : 0, on);
    }
    // The pattern's track table always has 32 entries. Stored tracks count from 1 and 0 is the
    // empty track, so four channels share track 1 and the other 28 stay silent.
    for (int c = 0; c < 32; ++c)
        w.le16(c < 4 ? 1 : 0, c < 4);
    w.wave(64);
    return w;
}

// Scream Tracker 2: 31 sample slots, one pattern.
Writer stm()
{
    Writer w;
    w.text("seed", 20);
    w.text("!Scream!", 8);
    w.u8(0x1a);
    w.u8(2, true);  // module
    w.u8(2, true);  // version
    w.u8(21, true);
    w.u8(0x60, true);  // tempo: speed 6
    w.u8(1, true);     // patterns
    w.u8(64, true);    // global volume
    w.fill(13);
    const size_t firstSample = w.at();
    for (int s = 0; s < 31; ++s) {
        w.text(s ? "" : "wave.smp", 12);
        w.u8(0);
        w.u8(0);
        w.le16(0, s == 0);  // paragraph of the data, patched below
        w.le16(s ? 0 : 64, s == 0);
        w.le16(0, s == 0);
        // An unused slot gets 0xffff as its loop end, the format's sign for no loop.
        w.le16(s ? 0xffff : 64, s == 0);
        w.u8(s ? 0 : 64, s == 0);
        w.u8(0);
        w.le16(8363, s == 0);
        w.le32(0);
        w.le16(0);
    }
    for (int o = 0; o < 128; ++o)
        w.u8(o < 1 ? 0 : 99, o < 2);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool on = r == 0;
            w.u8(on ? 0x30 : 0xff, on);
            // The sample number takes the upper five bits and the low three bits of the volume the
            // rest; the next byte's high nibble, halved, supplies the other volume bits. A played
            // cell has 0 + 0x40 / 2 = 32, while an empty one has 1 + 0x80 / 2 = 65, which is past
            // 64 and means no volume.
            w.u8(on ? (1 << 3) : 0x01, on);
            w.u8(on ? 0x41 : 0x80, on);  // volume 1..., effect A (speed)
            w.u8(on ? 0x40 : 0, on);
        }
    // The sample is addressed in 16-byte paragraphs, so its data must start on a multiple of 16.
    // The layout now ends at 2192, exactly paragraph 137, and nothing is added; the loop matters
    // once a table above changes size.
    while (w.at() % 16)
        w.u8(0);
    // The paragraph word follows the 12-byte name and two single bytes of the first slot, hence
    // 14.
    w.put16(firstSample + 14, unsigned(w.at() / 16));
    w.wave(64);
    return w;
}

// UltraTracker 1.4: one sample, four channels, one pattern.
Writer ult()
{
    Writer w;
    w.text("MAS_UTrack_V004", 15);
    w.text("seed", 32);
    w.u8(0, true);  // message lines
    w.u8(1, true);  // samples
    w.text("wave", 32);
    w.text("wave.smp", 12);
    w.le32(0, true);
    w.le32(64, true);
    w.le32(0, true);
    w.le32(64, true);
    w.u8(255, true);
    w.u8(4, true);  // looped
    w.le16(8363, true);
    w.le16(0, true);
    for (int o = 0; o < 256; ++o)
        w.u8(o < 1 ? 0 : 0xff, o < 2);
    w.u8(3, true);  // channels - 1
    w.u8(0, true);  // patterns - 1
    for (int c = 0; c < 4; ++c)
        w.u8((c & 1) ? 12 : 3, true);
    // Tracks are stored channel by channel, not row by row, so each pass writes one complete
    // channel.
    for (int c = 0; c < 4; ++c) {
        // Row 0 a note with speed, then 63 empty rows packed.
        for (uint8_t v : {37, 1, 0xf0, 0x00, 0x06})
            w.u8(v, true);
        // 0xfc announces a repeat: a count, then one five-byte event. 63 empty events after the
        // single one above make the 64 rows, in 12 bytes per channel.
        for (uint8_t v : {0xfc, 63, 0, 0, 0, 0, 0})
            w.u8(v, true);
    }
    w.wave(64);
    return w;
}

// Asylum: 64 sample slots, one pattern of eight channels.
Writer asy()
{
    Writer w;
    w.text("ASYLUM Music Format V1.0", 32);
    w.u8(6, true);    // speed
    w.u8(125, true);  // tempo
    w.u8(1, true);    // samples
    w.u8(1, true);    // patterns
    w.u8(1, true);    // orders
    w.u8(0, true);    // restart
    for (int o = 0; o < 256; ++o)
        w.u8(0, o < 2);
    // All 64 slots are stored at 37 bytes each whatever the sample count says. Leaving out the
    // unused ones would move the pattern that follows.
    for (int s = 0; s < 64; ++s) {
        w.text(s ? "" : "wave", 22);
        w.u8(0, s == 0);
        w.u8(s ? 0 : 64, s == 0);
        w.u8(0, s == 0);
        w.le32(s ? 0 : 64, s == 0);
        w.le32(0, s == 0);
        w.le32(s ? 0 : 64, s == 0);
    }
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 8; ++c) {
            const bool on = r == 0 && c < 2;
            w.u8(on ? 48 : 0, on);
            w.u8(on ? 1 : 0, on);
            w.u8(on ? (c ? 0x0f : 0x0c) : 0, on);
            w.u8(on ? (c ? 6 : 64) : 0, on);
        }
    w.wave(64);
    return w;
}

// Ultimate Soundtracker, 15 samples and no signature.
Writer m15()
{
    Writer w;
    w.text("seed", 20);
    for (int s = 0; s < 15; ++s) {
        w.text(s ? "" : "wave", 22);
        // Lengths and loops are in words, so 32 means the 64 bytes of the wave. An unused slot has
        // a loop length of one word, the customary value for no loop.
        w.be16(s ? 0 : 32, s == 0);
        w.u8(0, s == 0);
        w.u8(s ? 0 : 64, s == 0);
        w.be16(0, s == 0);
        w.be16(s ? 1 : 32, s == 0);
    }
    w.u8(1, true);
    w.u8(0x78, true);
    // With the full order table the header comes to 20 + 15 * 30 + 2 + 128 = 600 bytes, and the
    // pattern starts there directly since no signature stands between.
    for (int o = 0; o < 128; ++o)
        w.u8(0, o < 2);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool on = r == 0;
            w.u8(on ? 0x01 : 0, on);  // sample 1, period 428
            w.u8(on ? 0xac : 0, on);
            w.u8(on ? 0x0f : 0, on);
            w.u8(on ? 6 : 0, on);
        }
    w.wave(64);
    return w;
}

// Farandole: sixteen channels, one pattern of eight rows, one sample.
Writer far()
{
    Writer w;
    w.b = {'F', 'A', 'R', 0xfe};
    w.text("seed", 40);
    w.u8(13);
    w.u8(10);
    w.u8(26);
    // The length covers everything up to the first pattern, the size table included: 98 bytes to
    // the end of the text length, 256 orders, 3 single bytes and 512 for the sizes make 869. Song
    // text would have to be added to it.
    w.le16(869, true);  // header length
    w.u8(0x10);
    for (int c = 0; c < 16; ++c)
        w.u8(1);
    w.fill(9);
    w.u8(4, true);  // speed
    for (int c = 0; c < 16; ++c)
        w.u8((c & 1) ? 12 : 3, c < 4);
    w.fill(4);
    w.le16(0, true);  // song text length
    for (int o = 0; o < 256; ++o)
        w.u8(o < 1 ? 0 : 0xff, o < 2);
    w.u8(1, true);  // patterns
    w.u8(1, true);  // song length
    w.u8(0, true);  // loop to
    const int rows = 8;
    // The size of a pattern counts its two leading bytes as well: 2 + 8 * 16 * 4 is 514. A size of
    // 0 marks a pattern that is not stored.
    for (int p = 0; p < 256; ++p)
        w.le16(p ? 0 : 2 + rows * 16 * 4, p < 2);
    w.u8(rows, true);
    w.u8(4, true);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 16; ++c) {
            const bool on = c < 2 && (r == 0 || r == 4);
            w.u8(on ? 13 : 0, on);
            w.u8(0, on);
            w.u8(on ? 0x10 : 0, on);
            w.u8(on ? (c ? 0xf3 : 0x61) : 0, on);
        }
    // The map is 64 bits in eight bytes, the lowest bit first. Only samples whose bit is set have
    // a header and data, so setting another bit calls for another sample behind the first.
    w.u8(1, true);  // sample map: sample 0 only
    w.fill(7);
    w.text("wave", 32);
    w.le32(64, true);
    w.u8(0, true);
    w.u8(15, true);
    w.le32(0, true);
    w.le32(64, true);
    w.u8(0, true);
    w.u8(8, true);
    w.wave(64);
    return w;
}

// General DigiMusic: four channels, one pattern, one sample.
Writer gdm()
{
    Writer w;
    w.b = {'G', 'D', 'M', 0xfe};
    w.text("seed", 32);
    w.text("", 32);
    w.u8(13);
    w.u8(10);
    w.u8(26);
    w.text("GMFS", 4);
    w.u8(1);
    w.u8(0);
    w.le16(0);
    w.u8(1);
    w.u8(0);
    for (int c = 0; c < 32; ++c)
        w.u8(c < 4 ? ((c & 1) ? 15 : 0) : 255, c < 5);
    w.u8(64, true);   // master volume
    w.u8(6, true);    // speed
    w.u8(125, true);  // tempo
    w.le16(0, true);
    // The four positions in this header are absolute file offsets. Each is written as zero and
    // patched just before the part it points to is appended, so the parts can be reordered as long
    // as each put32 stays with its part.
    const size_t orderLoc = w.at();
    w.le32(0, true);
    w.u8(0, true);  // orders - 1
    const size_t patternLoc = w.at();
    w.le32(0, true);
    w.u8(0, true);  // patterns - 1
    const size_t samHead = w.at();
    w.le32(0, true);
    const size_t samData = w.at();
    w.le32(0, true);
    w.u8(0, true);  // samples - 1
    w.le32(0);
    w.le32(0);
    w.le32(0);
    w.le16(0);
    w.le32(0);
    w.le16(0);
    w.put32(orderLoc, uint32_t(w.at()));
    w.u8(0, true);
    w.put32(samHead, uint32_t(w.at()));
    w.text("wave", 32);
    w.text("wave.smp", 12);
    w.u8(0);
    w.le32(64, true);
    w.le32(0, true);
    w.le32(64, true);
    w.u8(1, true);  // looped
    w.le16(8363, true);
    w.u8(64, true);
    w.u8(255, true);
    w.put32(patternLoc, uint32_t(w.at()));
    const size_t length = w.at();
    w.le16(0, true);
    // Three events of five bytes for row 0. The low five bits give the channel, 0x20 says that a
    // note and sample follow and 0x40 that effects do. Within an effect byte 0x20 means another
    // effect comes after it, so channel 2 has effect 4 with 0x22 and then effect 10 with 0x10.
    for (uint8_t v : {0x60, 0x41, 1, 0x0f, 6, 0x61, 0x45, 1, 0x1f, 125, 0x40 | 2, 0x20 | 0x04, 0x22, 0x0a, 0x10})
        w.u8(v, true);
    // One zero ends each row, the first of them closing row 0 above. The length patched below is 2
    // + 15 + 64 = 81, its own word included.
    for (int r = 0; r < 64; ++r)
        w.u8(0);
    w.put16(length, unsigned(w.at() - length));
    w.put32(samData, uint32_t(w.at()));
    w.wave(64);
    return w;
}

// Imago Orpheus: four channels, one pattern, one instrument with a volume envelope.
Writer imf()
{
    Writer w;
    w.text("seed", 32);
    w.le16(1, true);  // orders
    w.le16(1, true);  // patterns
    w.le16(1, true);  // instruments
    w.le16(0, true);  // flags
    w.fill(8);
    w.u8(6, true);    // speed
    w.u8(125, true);  // tempo
    w.u8(64, true);
    w.u8(48, true);
    w.fill(8);
    w.text("IM10", 4);
    for (int c = 0; c < 32; ++c) {
        w.text("", 12);
        w.u8(0);
        w.u8(0);
        w.u8((c & 1) ? 192 : 64, c < 4);
        w.u8(c < 4 ? 0 : 2, c < 5);
    }
    for (int o = 0; o < 256; ++o)
        w.u8(o ? 0xff : 0, o < 2);
    // Events open with a channel in the low five bits and flags above: 0x20 for note and
    // instrument, 0x40 or 0x80 for an effect. The first eleven bytes are three events in row 0,
    // and the eight zeros end the eight rows.
    const uint8_t pattern[] = {0xa0, 0x40, 1, 0x01, 6, 0x81, 0x02, 125, 0x42, 0x0d, 0x0f, 0, 0, 0, 0, 0, 0, 0, 0};
    // The length includes its own word and the row count, hence 4 more than the packed bytes: 23.
    w.le16(4 + sizeof pattern, true);
    w.le16(8, true);  // rows
    for (uint8_t v : pattern)
        w.u8(v, true);
    w.text("ins", 32);
    for (int n = 0; n < 120; ++n)
        w.u8(0, n == 48);
    w.fill(8);
    const uint16_t env[] = {0, 64, 8, 32, 16, 0};
    // Each of the three envelopes has room for 16 points of two words. Only the volume envelope,
    // the first, is filled, and its three points match the count written below.
    for (int e = 0; e < 3; ++e)
        for (int i = 0; i < 32; ++i)
            w.le16(e == 0 && i < 6 ? env[i] : 0, e == 0 && i < 6);
    for (int e = 0; e < 3; ++e) {
        w.u8(e ? 0 : 3, true);  // points
        w.u8(0, true);
        w.u8(0, true);
        w.u8(e ? 0 : 2, true);
        w.u8(e ? 0 : 1, true);  // on
        w.fill(3);
    }
    w.le16(256, true);
    w.le16(1, true);  // samples
    w.text("II10", 4);
    w.text("wave.smp", 13);
    w.fill(3);
    w.le32(64, true);
    w.le32(0, true);
    w.le32(64, true);
    w.le32(8363, true);
    w.u8(64, true);
    w.u8(128, true);
    w.fill(14);
    w.u8(1, true);  // looped
    w.fill(11);
    w.text("IS10", 4);
    w.wave(64);
    return w;
}

// OctaMED MMD0: header, song, one block of four tracks, one sample, all found by offset.
Writer med()
{
    Writer w;
    w.text("MMD0", 4);
    const size_t modLen = w.at();
    w.be32(0);
    w.be32(52, true);  // song
    w.be16(0);
    w.be16(0);
    // The header points to tables and the tables point to the data, so reaching the block or the
    // sample takes two steps. Both levels are left at zero here and patched at the end.
    const size_t blockArray = w.at();
    w.be32(0, true);
    w.be32(0);
    const size_t sampleArray = w.at();
    w.be32(0, true);
    w.be32(0);
    w.be32(0, true);  // no expansion data
    w.be32(0);
    w.fill(10);
    w.u8(0);
    w.u8(0);
    // 63 sample slots of 8 bytes are fixed in the song structure, which starts at 52 right behind
    // the header, as the song offset above says. Loop lengths are in words, so 32 covers the wave.
    for (int s = 0; s < 63; ++s) {
        w.be16(0, s == 0);
        w.be16(s ? 0 : 32, s == 0);
        w.u8(0);
        w.u8(0);
        w.u8(s ? 0 : 64, s == 0);
        w.u8(0, s == 0);
    }
    w.be16(1, true);  // blocks
    w.be16(1, true);  // song length
    for (int o = 0; o < 256; ++o)
        w.u8(0, o < 2);
    w.be16(33, true);  // tempo
    w.u8(0, true);
    w.u8(0, true);  // flags
    w.u8(0, true);  // flags 2
    w.u8(6, true);  // speed
    for (int c = 0; c < 16; ++c)
        w.u8(64, c < 4);
    w.u8(64, true);
    w.u8(1, true);  // samples
    const size_t blocks = w.at();
    w.be32(0, true);
    const size_t samples = w.at();
    w.be32(0, true);
    const size_t block = w.at();
    w.u8(4, true);  // tracks
    w.u8(7, true);  // lines - 1
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool on = r == 0 && c < 2;
            w.u8(on ? 13 : 0, on);
            w.u8(on ? (c ? 0x19 : 0x1f) : 0, on);  // sample 1; tempo or speed
            w.u8(on ? (c ? 6 : 33) : 0, on);
        }
    const size_t sample = w.at();
    w.be32(64, true);
    w.be16(0, true);
    w.wave(64);
    auto be32at = [&](size_t o, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w.b[o + size_t(i)] = uint8_t(v >> (8 * (3 - i)));
    };
    // With the present sizes the block table lands at 840, the sample table at 844, the block at
    // 848, the sample at 946 and the end at 1016. The patches must stay behind the last append, or
    // the module length falls short.
    be32at(modLen, uint32_t(w.at()));
    be32at(blockArray, uint32_t(blocks));
    be32at(sampleArray, uint32_t(samples));
    be32at(blocks, uint32_t(block));
    be32at(samples, uint32_t(sample));
    return w;
}

// Writes the module and, beside it, its marks under the same name with .fields added. Files
// already there are replaced. A stream that failed to open stays in its failed state through the
// writes, so the test at the end catches that too.
bool save(const std::filesystem::path &dir, const std::string &name, const Writer &w)
{
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(w.b.data()), std::streamsize(w.b.size()));
    std::ofstream fields(dir / (name + ".fields"), std::ios::trunc);
    for (const auto &f : w.fields)
        fields << f << "\n";
    return bool(out) && bool(fields);
}

}  // namespace

bool writeSeeds(const std::string &dirName)
{
    const std::filesystem::path dir(dirName);
    std::error_code ec;
    // The error code overload keeps a failure from throwing. ec is not looked at: if the folder is
    // missing, opening the files in save fails and is reported below.
    std::filesystem::create_directories(dir, ec);
    bool ok = true;
    // save stands before && ok on purpose: the other way round, the first failure would
    // short-circuit and the remaining seeds would not be written.
    for (auto f : {modgen::Format::MOD, modgen::Format::S3M, modgen::Format::XM, modgen::Format::IT})
        ok = save(dir, std::string("seed.") + modgen::extension(f), fromModgen(f)) && ok;
    ok = save(dir, "seed.amf", amf()) && ok;
    ok = save(dir, "seed.dsm", dsm()) && ok;
    ok = save(dir, "seed.uni", uni()) && ok;
    ok = save(dir, "seed.okt", okt()) && ok;
    ok = save(dir, "seed.669", six69()) && ok;
    ok = save(dir, "seed.mtm", mtm()) && ok;
    ok = save(dir, "seed.stm", stm()) && ok;
    ok = save(dir, "seed.ult", ult()) && ok;
    ok = save(dir, "seed.asy", asy()) && ok;
    ok = save(dir, "seed.m15", m15()) && ok;
    ok = save(dir, "seed.far", far()) && ok;
    ok = save(dir, "seed.gdm", gdm()) && ok;
    ok = save(dir, "seed.imf", imf()) && ok;
    ok = save(dir, "seed.med", med()) && ok;
    if (!ok)
        std::fprintf(stderr, "qxfuzz: cannot write seeds into %s\n", dirName.c_str());
    return ok;
}

}  // namespace qxfuzz
