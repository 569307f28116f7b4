// Names read from the files' headers (see rawnames.h).
#include "rawnames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace qxraw {

namespace {

// Reads a module file's headers again to recover names whose bytes above 127 the engine turned
// into dots. Read and Title open the file, tell its format by its signature and pass each name
// through Pick, which takes the file's bytes only where they agree with the engine's text. For
// Read, a reader per format then walks the header tables to find the name fields, filling lists
// that run parallel to the module's samples and instruments. Where counts or offsets do not hold
// up, a list stays empty or takes the engine's names.
enum class Format { Other, Mod, S3m, Xm, It };

class File {
public:
    // Only a file that can be read again: a pipe the engine emptied would
    // wait for a writer.
    explicit File(const char *path) : fd_(path ? open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1)
    {
        struct stat st {};
        // O_NONBLOCK lets open return on a pipe without a writer, so this check can turn it away.
        // With fd_ at -1 every later read simply fails.
        if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~File()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor a second time.
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    bool At(uint64_t off, void *buf, size_t n) const
    {
        // A short read counts as failure. Offsets are summed from numbers in the file, so the
        // bound keeps them well within off_t.
        return fd_ >= 0 && off < (uint64_t(1) << 40) &&
               pread(fd_, buf, n, static_cast<off_t>(off)) == static_cast<ssize_t>(n);
    }
    // A fixed-length name field at off; empty when the file ends before it.
    bool Field(uint64_t off, size_t n, std::string *out) const
    {
        out->assign(n, '\0');
        return At(off, out->data(), n);
    }
    // Little-endian: bytes 34 12 give 0x1234. Once *ok is false it stays false and nothing more is
    // read, so callers can chain several reads and test once.
    uint32_t U16(uint64_t off, bool *ok) const
    {
        unsigned char b[2] = {};
        *ok = *ok && At(off, b, 2);
        return b[0] | b[1] << 8;
    }
    uint32_t U32(uint64_t off, bool *ok) const
    {
        unsigned char b[4] = {};
        *ok = *ok && At(off, b, 4);
        // The top byte is widened first, since shifting a value of 0x80 or more by 24 would
        // overflow an int.
        return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
    }

private:
    int fd_;
};

bool IsModTag(const char *t)
{
    static const char *const kTags[] = {"M.K.", "M!K!", "M&K!", "FLT4", "FLT8", "CD81", "OKTA", "OCTA", "N.T."};
    for (const char *k : kTags)
        if (memcmp(t, k, 4) == 0)
            return true;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Matches tags such as "6CHN"; the two-digit forms below are "16CH" or "16CN".
    if (digit(t[0]) && memcmp(t + 1, "CHN", 3) == 0)
        return true;
    return digit(t[0]) && digit(t[1]) && (memcmp(t + 2, "CH", 2) == 0 || memcmp(t + 2, "CN", 2) == 0);
}

Format FormatOf(const File &f)
{
    char b[1084] = {};
    if (f.At(0, b, 17) && memcmp(b, "Extended Module: ", 17) == 0)
        return Format::Xm;
    if (f.At(0, b, 4) && memcmp(b, "IMPM", 4) == 0)
        return Format::It;
    if (f.At(0x2C, b, 4) && memcmp(b, "SCRM", 4) == 0)
        return Format::S3m;
    // The tag follows the 20-byte title, 31 sample headers of 30 bytes and 130 bytes of order
    // data: 20 + 930 + 130 = 1080.
    if (f.At(1080, b, 4) && IsModTag(b))
        return Format::Mod;
    return Format::Other;
}

uint32_t CodepageOf(Format fmt)
{
    switch (fmt) {
    case Format::Mod: return QX_CP_ISO8859_1;
    case Format::S3m:
    case Format::Xm:
    case Format::It: return QX_CP_437;
    default: return 0;
    }
}

// The field's text as the engine would keep it, but with the bytes above 127
// left alone: cut at its first zero (strict) or with zeros as dots, trailing
// blanks and control bytes dropped, control bytes inside it as dots.
std::string Clean(std::string field, bool strict)
{
    // With "AB", a zero and "CD" in the field, strict gives "AB" and the other way "AB.CD".
    if (strict)
        field.resize(strnlen(field.c_str(), field.size()));
    // Trimming comes before the dots, or zero padding would turn into a row of them. The unsigned
    // cast keeps bytes above 127 from comparing as negative and being dropped.
    while (!field.empty() && static_cast<unsigned char>(field.back()) <= 0x20)
        field.pop_back();
    for (char &c : field)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '.';
    return field;
}

// The engine's text is the read one with every byte above 127 as '.' and
// those ending it dropped, with the blanks among them.
bool Agrees(const std::string &raw, const char *engine)
{
    const size_t n = engine ? strlen(engine) : 0;
    if (n > raw.size())
        return false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto r = static_cast<unsigned char>(raw[i]);
        // Past the engine's end only blanks and high bytes may follow: "Caf" plus byte 0xE9 agrees
        // with "Caf" or "Caf.", but "Cafe" does not agree with "Caf".
        if (i >= n) {
            if (r > 0x20 && r < 0x80)
                return false;
        } else if (engine[i] != raw[i] && !(engine[i] == '.' && r >= 0x80)) {
            return false;
        }
    }
    return true;
}

// The read name where it agrees with the engine's, else the engine's.
std::string Pick(const File &f, uint64_t off, size_t n, const char *engine)
{
    std::string field;
    if (f.Field(off, n, &field))
        for (bool strict : {true, false}) {
            std::string raw = Clean(field, strict);
            if (Agrees(raw, engine))
                return raw;
        }
    return engine ? engine : "";
}

void ReadMod(const File &f, const MODULE *m, Names *out)
{
    // Headers are 30 bytes apart after the title, so index 2 is at 80. Samples past the 31 headers
    // take the engine's name, which keeps the list's indexes aligned.
    for (int i = 0; i < m->numsmp; ++i)
        out->samples.push_back(i < 31 ? Pick(f, 20 + 30 * uint64_t(i), 22, m->samples[i].samplename)
                                      : std::string(m->samples[i].samplename ? m->samples[i].samplename : ""));
}

void ReadS3m(const File &f, const MODULE *m, Names *out)
{
    bool ok = true;
    const uint32_t nord = f.U16(0x20, &ok), nins = f.U16(0x22, &ok);
    // With differing counts, an index in the file need not mean the same sample in the module.
    if (!ok || nins != m->numsmp)
        return;
    for (uint32_t i = 0; i < nins; ++i) {
        // Pointers follow the order bytes and count 16-byte units: 0x20 leads to 0x200, its name
        // to 0x230. After a failed read ok stays false, so the remaining names come from the
        // engine.
        const uint32_t para = f.U16(0x60 + nord + 2 * i, &ok);
        out->samples.push_back(ok ? Pick(f, uint64_t(para) * 16 + 0x30, 28, m->samples[i].samplename)
                                  : std::string(m->samples[i].samplename ? m->samples[i].samplename : ""));
    }
}

void ReadXm(const File &f, const MODULE *m, Names *out)
{
    bool ok = true;
    // The stored header size counts from offset 60: a size of 276 puts the first pattern at 336.
    uint64_t pos = 60 + uint64_t(f.U32(60, &ok));
    const uint32_t npat = f.U16(70, &ok), nins = f.U16(72, &ok);
    if (!ok || !m->instruments || nins != m->numins)
        return;
    // Each pattern is skipped by its header length plus its packed data size: 9 + 200 moves pos by
    // 209.
    for (uint32_t i = 0; i < npat && ok; ++i)
        pos += uint64_t(f.U32(pos, &ok)) + f.U16(pos + 7, &ok);
    // Collected aside, so that a walk failing halfway leaves out's lists untouched.
    std::vector<std::string> instruments, samples;
    for (uint32_t i = 0; i < nins && ok; ++i) {
        const uint64_t size = f.U32(pos, &ok);
        instruments.push_back(Pick(f, pos + 4, 22, m->instruments[i].insname));
        // The sample count occupies bytes 27 and 28, so a shorter header has none.
        const uint32_t nsmp = size >= 29 ? f.U16(pos + 27, &ok) : 0;
        const uint64_t headerSize = nsmp ? f.U32(pos + 29, &ok) : 0;
        pos += size;
        // An instrument's sample headers all come before its sample data, so the lengths are
        // summed here and skipped after the last header.
        uint64_t data = 0;
        for (uint32_t j = 0; j < nsmp && ok; ++j) {
            const size_t k = samples.size();
            // Checked before m->samples[k] is touched, since the file's count may exceed the
            // module's.
            if (k >= m->numsmp) {
                ok = false;
                break;
            }
            data += f.U32(pos, &ok);
            samples.push_back(Pick(f, pos + 18, 22, m->samples[k].samplename));
            pos += headerSize;
        }
        pos += data;
    }
    if (!ok)
        return;
    out->instruments = std::move(instruments);
    // The instrument names stand even if the sample counts differ.
    if (samples.size() == m->numsmp)
        out->samples = std::move(samples);
}

void ReadIt(const File &f, const MODULE *m, Names *out)
{
    bool ok = true;
    const uint32_t nord = f.U16(0x20, &ok), nins = f.U16(0x22, &ok), nsmp = f.U16(0x24, &ok);
    if (!ok)
        return;
    // Instrument offsets come first in the table, then sample offsets, 4 bytes each: with 3 orders
    // and 2 instruments, the first sample's is at 0xC3 + 8 = 0xCB.
    const uint64_t table = 0xC0 + uint64_t(nord);
    if (nsmp == m->numsmp)
        for (uint32_t i = 0; i < nsmp && ok; ++i) {
            const uint32_t at = f.U32(table + 4 * (uint64_t(nins) + i), &ok);
            out->samples.push_back(Pick(f, uint64_t(at) + 0x14, 26, m->samples[i].samplename));
        }
    if (!ok)
        out->samples.clear();
    // Reset so that a broken sample table does not cost the instrument names.
    ok = true;
    if (m->instruments && nins == m->numins)
        for (uint32_t i = 0; i < nins && ok; ++i) {
            const uint32_t at = f.U32(table + 4 * uint64_t(i), &ok);
            out->instruments.push_back(Pick(f, uint64_t(at) + 0x20, 26, m->instruments[i].insname));
        }
    if (!ok)
        out->instruments.clear();
}

// Where each format keeps its song name.
bool SongField(Format fmt, uint64_t *off, size_t *n)
{
    switch (fmt) {
    case Format::Mod: *off = 0, *n = 20; return true;
    case Format::S3m: *off = 0, *n = 28; return true;
    case Format::Xm: *off = 17, *n = 20; return true;
    case Format::It: *off = 4, *n = 26; return true;
    default: return false;
    }
}

}  // namespace

Names Read(const char *path, const MODULE *m)
{
    Names out;
    const File f(path);
    // A null module counts as Other, so the function returns before m is used, with the names left
    // empty.
    const Format fmt = m ? FormatOf(f) : Format::Other;
    uint64_t off = 0;
    size_t n = 0;
    if (!SongField(fmt, &off, &n))
        return out;
    out.codepage = CodepageOf(fmt);
    out.song = Pick(f, off, n, m->songname);
    if (!m->samples)
        return out;
    switch (fmt) {
    case Format::Mod: ReadMod(f, m, &out); break;
    case Format::S3m: ReadS3m(f, m, &out); break;
    case Format::Xm: ReadXm(f, m, &out); break;
    case Format::It: ReadIt(f, m, &out); break;
    default: break;
    }
    return out;
}

std::string Title(const char *path, const char *engineTitle, uint32_t *pCodepage)
{
    const File f(path);
    const Format fmt = FormatOf(f);
    uint64_t off = 0;
    size_t n = 0;
    *pCodepage = SongField(fmt, &off, &n) ? CodepageOf(fmt) : 0;
    // Even with a code page set, Pick may return the engine's text when the file's field disagrees
    // with it.
    return *pCodepage ? Pick(f, off, n, engineTitle) : std::string(engineTitle ? engineTitle : "");
}

}  // namespace qxraw
