// The profile store on real files: value round trips, the file text, damaged
// files, atomic replacement and its failures, opening by a relative name.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pm.h"
#include "testdir.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that line ends and zero bytes compare exactly. A file that cannot be opened
// gives an empty string, just as an empty file does, so tests that care about existence check it
// separately.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The stream closes when the function returns, so the text has been
// flushed before a test opens the profile.
void spit(const fs::path &p, const std::string &text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Gives each test its own folder and a profile path in it. Handles opened through openIni are
// closed in TearDown, even when a failed ASSERT leaves the test early.
class Prf : public ::testing::Test {
protected:
    fs::path dir;
    fs::path ini;
    fs::path oldCwd;
    // Holds the handles that openIni got and closeIni has not yet closed. Inside the fixture this
    // name hides the system's open().
    std::vector<HINI> open;

    void SetUp() override
    {
        dir = qxtest::TestCaseDir();
        ini = dir / "Quavix.ini";
        oldCwd = fs::current_path();
    }

    void TearDown() override
    {
        for (HINI h : open)
            PrfCloseProfile(h);
        // The error_code overloads keep a failed cleanup from throwing out of TearDown. The
        // working folder belongs to the whole process, so it must be put back for later tests.
        std::error_code ec;
        fs::current_path(oldCwd, ec);
        // A test may have stopped while the folder was read-only; adding the owner's rights lets
        // it be cleared again.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    }

    HINI openIni(const fs::path &p)
    {
        // A refused open is handed back to the caller but not remembered, so TearDown closes real
        // handles only.
        HINI h = PrfOpenProfile(0, p.c_str());
        if (h != NULLHANDLE)
            open.push_back(h);
        return h;
    }

    void closeIni(HINI h)
    {
        EXPECT_TRUE(PrfCloseProfile(h));
        // Forgetting the handle keeps TearDown from closing it a second time.
        open.erase(std::remove(open.begin(), open.end(), h), open.end());
    }

    // The stored value of a key as the data calls see it; "<absent>" if none.
    static std::string data(HINI h, const char *app, const char *key)
    {
        // Asks for the size first and then reads into a buffer of just that size. A text counts
        // its terminator, so a stored "abc" comes back as 4 bytes.
        ULONG size = 0;
        if (!PrfQueryProfileSize(h, app, key, &size))
            return "<absent>";
        std::string buf(size, '\0');
        ULONG cb = size;
        // A key that has a size but no data gets a different marker, so a failure shows which of
        // the two calls disagreed.
        if (!PrfQueryProfileData(h, app, key, buf.data(), &cb))
            return "<vanished>";
        EXPECT_EQ(cb, size);
        return buf;
    }
};

// Builds a string from byte values, so zeros and values above 127 can be listed without escapes or
// a separate length. 0xAC, for example, becomes the char with the same eight bits.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

TEST_F(Prf, EveryValueKindSurvivesAReopen)
{
    const std::string longText(499, 'x');
    struct Text {
        const char *key;
        std::string text;
    };
    // The Utf8 text is split before its "e" because a hex escape takes in all hex digits that
    // follow it. The last entry is a text that looks like a number value and must still come back
    // as text.
    const std::vector<Text> texts = {
        {"Empty", ""},
        {"Plain", "/home/user/mods"},
        {"Quotes", "say \"hi\" \"\""},
        {"Backslashes", "C:\\MODS\\ \\\\ end\\"},
        {"Controls", "\x01\t\n\r\x1f|\x7f"},
        {"Utf8", "Gr\xc3\xbc\xc3\x9f"
                 "e"},
        {"Blanks", "  padded  "},
        {"Long", longText},
        {"Looks/like-data_1", "u8:5"},
    };
    struct Data {
        const char *key;
        std::string bytes;
    };
    // The bytes run 1, 8, 15 and so on up to 35 * 7 + 1 = 246, so all 36 differ and a swapped or
    // lost byte shows.
    std::string swp(36, '\0');
    for (int i = 0; i < 36; ++i)
        swp[i] = static_cast<char>(i * 7 + 1);
    // Sizes 1, 2 and 4 are written as numbers and the other sizes as hex digits, so the list has
    // values on both sides of that choice, with zero bytes at the start, middle and end.
    const std::vector<Data> datas = {
        {"Zero", ""},
        {"One", bytes({0x80})},
        {"Two", bytes({0x11, 0xAC})},
        {"Three", bytes({0, 0, 0})},
        {"Four", bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"WinPos", swp},
        {"OS/2-Device", bytes({2, 0})},
        {"With_NUL", bytes({'a', 0, 'b'})},
    };

    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    for (const Text &t : texts)
        ASSERT_TRUE(PrfWriteProfileString(h, "Quavix", t.key, t.text.c_str())) << t.key;
    for (const Data &d : datas)
        ASSERT_TRUE(PrfWriteProfileData(h, "Quavix", d.key, d.bytes.data(), d.bytes.size())) << d.key;
    // Closing and opening again makes the values below come from the file text and not from the
    // profile in memory.
    closeIni(h);

    h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    for (const Text &t : texts) {
        char buf[600];
        ULONG n = PrfQueryProfileString(h, "Quavix", t.key, "default", buf, sizeof buf);
        EXPECT_EQ(std::string(buf), t.text) << t.key;
        // The count includes the terminator: "/home/user/mods" has 15 characters and gives 16, and
        // the empty text gives 1.
        EXPECT_EQ(n, t.text.size() + 1) << t.key;
        EXPECT_EQ(data(h, "Quavix", t.key), t.text + '\0') << t.key;
    }
    for (const Data &d : datas)
        EXPECT_EQ(data(h, "Quavix", d.key), d.bytes) << d.key;
}

TEST_F(Prf, FileTextIsTheDocumentedFormat)
{
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    // Each field gets a recognisable value, so the hex text shows the order of the fields as well
    // as their bytes.
    SWP swp{};
    swp.cy = 110;
    swp.cx = 326;
    swp.y = 0x1234;
    swp.x = -1;
    USHORT mode = 11;
    UCHAR volume = 128;
    ULONG action = 1;
    PrfWriteProfileString(h, "Quavix", "DefaultPath", "/home/user/mods");
    PrfWriteProfileData(h, "Quavix", "NewAction", &action, 4);
    PrfWriteProfileData(h, "Quavix", "MikMod_Mode", &mode, 2);
    PrfWriteProfileData(h, "Quavix", "Volume", &volume, 1);
    PrfWriteProfileData(h, "Quavix", "WinPos", &swp, 36);
    PrfWriteProfileString(h, "Other", "Note", "a\"b\\c\x01");
    PrfWriteProfileData(h, "Other", "Big", "\xff\xfe\xfd", 3);
    PrfWriteProfileData(h, "Other", "Nothing", "", 0);
    // The size alone picks the form: four 0xff bytes become the number 4294967295, while the three
    // bytes above stay hex.
    PrfWriteProfileData(h, "Other", "Max", "\xff\xff\xff\xff", 4);
    action = 2;
    PrfWriteProfileData(h, "Quavix", "NewAction", &action, 4);  // keeps its place

    // Keys and applications stand in the order of their first write, with a blank line between
    // applications. The hex text follows memory order, so on a little-endian machine 326, or
    // 0x146, reads 46010000 and -1 reads ffffffff.
    EXPECT_EQ(slurp(ini), "[Quavix]\n"
                          "DefaultPath=\"/home/user/mods\"\n"
                          "NewAction=u32:2\n"
                          "MikMod_Mode=u16:11\n"
                          "Volume=u8:128\n"
                          "WinPos=hex:00000000"
                          "6e000000"
                          "46010000"
                          "34120000"
                          "ffffffff"
                          "00000000"
                          "00000000"
                          "00000000"
                          "00000000\n"
                          "\n"
                          "[Other]\n"
                          "Note=\"a\\\"b\\\\c\\x01\"\n"
                          "Big=hex:fffefd\n"
                          "Nothing=hex:\n"
                          "Max=u32:4294967295\n");
}

TEST_F(Prf, HandWrittenFileIsReadLeniently)
{
    // Mixes both kinds of line end, blanks around names and values, a repeated key, a section that
    // appears twice and a last line without an end. Orphan stands before any section and so
    // belongs to no application.
    spit(ini, "; written by hand\r\n"
              "Orphan=u8:1\r\n"
              "  [Quavix]  \r\n"
              "\tSpaced   =   u16:0044100  \r\n"
              "Upper=hex:0A0b\r\n"
              "Twice=u8:1\n"
              "Twice=u8:2\n"
              "Text=\"\\x41\\x62\"\n"
              "\n"
              "[Other]\n"
              "Kept=\"yes\"\n"
              "[Quavix]\n"
              "Later=u8:3\n"
              "Last=u8:4");
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    // Leading zeros do not make the number octal: 0044100 is 44100, or 0xAC44, held low byte first
    // as 44 AC.
    EXPECT_EQ(data(h, "Quavix", "Spaced"), bytes({0x44, 0xAC}));
    EXPECT_EQ(data(h, "Quavix", "Upper"), bytes({0x0A, 0x0B}));
    // The later of two lines for one key wins.
    EXPECT_EQ(data(h, "Quavix", "Twice"), bytes({2}));
    EXPECT_EQ(data(h, "Quavix", "Text"), std::string("Ab") + '\0');
    EXPECT_EQ(data(h, "Quavix", "Later"), bytes({3}));
    EXPECT_EQ(data(h, "Quavix", "Last"), bytes({4}));
    EXPECT_EQ(data(h, "Quavix", "Orphan"), "<absent>");

    // The first change rewrites the file in the store's own form; other
    // applications are kept.
    PrfWriteProfileData(h, "Quavix", "Last", "\x05", 1);
    // The form is chosen anew from the size, so the two hex bytes 0A 0B become u16:2826, which is
    // 0x0B0A. The comment and Orphan are gone, and the second [Quavix] section is merged into the
    // first.
    EXPECT_EQ(slurp(ini), "[Quavix]\n"
                          "Spaced=u16:44100\n"
                          "Upper=u16:2826\n"
                          "Twice=u8:2\n"
                          "Text=\"Ab\"\n"
                          "Later=u8:3\n"
                          "Last=u8:5\n"
                          "\n"
                          "[Other]\n"
                          "Kept=\"yes\"\n");
}

TEST_F(Prf, MalformedLinesAreSkipped)
{
    struct Case {
        const char *what;
        std::string line;
    };
    // Each line has one defect. The numbers lie outside their type, such as 256 for a u8 with its
    // maximum of 255. The strings with a NUL need the explicit length 9, since construction from a
    // plain literal would stop at the zero. The long line holds 1048576 valid digits, an even
    // count, so only its length can rule it out.
    const std::vector<Case> cases = {
        {"garbage", "\x9a\xff\x01\x02 ~~ \x80"},
        {"missing equals", "Bad u8:1"},
        {"empty value", "Bad="},
        {"empty key", "=u8:1"},
        {"bad prefix", "Bad=u64:1"},
        {"no prefix", "Bad=17"},
        {"odd hex", "Bad=hex:abc"},
        {"non-hex digit", "Bad=hex:zz"},
        {"u8 out of range", "Bad=u8:256"},
        {"u16 out of range", "Bad=u16:70000"},
        {"u32 out of range", "Bad=u32:4294967296"},
        {"huge number", "Bad=u32:99999999999999999999999999"},
        {"negative", "Bad=u8:-1"},
        {"blank in number", "Bad=u16: 5"},
        {"unterminated quote", "Bad=\"abc"},
        {"lone quote", "Bad=\""},
        {"unknown escape", "Bad=\"a\\qb\""},
        {"short hex escape", "Bad=\"a\\x4\""},
        {"zero escape", "Bad=\"a\\x00b\""},
        {"inner quote", "Bad=\"a\"b\""},
        {"junk after quote", "Bad=\"a\" x"},
        {"NUL in value", std::string("Bad=u8:1\0", 9)},
        {"NUL in text", std::string("Bad=\"a\0b\"", 9)},
        {"NUL in key", std::string("Ba\0d=u8:1", 9)},
        {"1 MB line", "Bad=hex:" + std::string(1 << 20, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The bad line stands between two good ones: Before shows that earlier keys survive, and
        // After that reading resumes at the next line.
        spit(ini, "[Quavix]\nBefore=u8:1\n" + c.line + "\nAfter=u8:2\n");
        HINI h = openIni(ini);
        ASSERT_NE(h, NULLHANDLE);
        EXPECT_EQ(data(h, "Quavix", "Before"), bytes({1}));
        EXPECT_EQ(data(h, "Quavix", "Bad"), "<absent>");
        EXPECT_EQ(data(h, "Quavix", "After"), bytes({2}));
        closeIni(h);
    }
}

TEST_F(Prf, DamagedFilesStillOpen)
{
    struct Case {
        const char *what;
        std::string text;
        std::vector<const char *> present;
    };
    // The standard fixes the sequence of this generator for a given seed, so each run tests the
    // same noise.
    std::mt19937 rng(1234);
    std::string noise(4096, '\0');
    for (char &c : noise)
        c = static_cast<char>(rng());
    // After a bad section line, keys must not fall back to the last good application: B follows []
    // and C follows an unclosed [Quavix, and neither may appear in Quavix.
    const std::vector<Case> cases = {
        {"noise after good keys", "[Quavix]\nA=u8:1\n" + noise, {"A"}},
        {"truncated last line", "[Quavix]\nA=u8:1\nB=hex:12a", {"A"}},
        {"truncated text", "[Quavix]\nA=u8:1\nB=\"/home/us", {"A"}},
        {"bad section hides its keys", "[Quavix]\nA=u8:1\n[]\nB=u8:2\n[Quavix\nC=u8:3\n", {"A"}},
        {"empty file", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spit(ini, c.text);
        HINI h = openIni(ini);
        ASSERT_NE(h, NULLHANDLE);
        // All three keys are looked up in each case, so a key that should be missing is checked as
        // strictly as one that should be there.
        for (const char *key : {"A", "B", "C"}) {
            // The names are compared by their characters, since equal literals need not share an
            // address.
            bool expected = std::find_if(c.present.begin(), c.present.end(),
                                         [&](const char *k) { return std::strcmp(k, key) == 0; }) != c.present.end();
            EXPECT_EQ(data(h, "Quavix", key) != "<absent>", expected) << key;
        }
        // The store stays usable: a write lands and reads back.
        EXPECT_TRUE(PrfWriteProfileData(h, "Quavix", "New", "\x07", 1));
        closeIni(h);
        // The second open proves that the write reached the file and can be parsed from it.
        h = openIni(ini);
        EXPECT_EQ(data(h, "Quavix", "New"), bytes({7}));
        closeIni(h);
    }
}

TEST_F(Prf, QueriesCopyWithinTheBuffer)
{
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    PrfWriteProfileString(h, "Quavix", "Text", "abcdef");
    // The explicit count of 4 stores the z behind the zero byte, which the text query further down
    // must not reach.
    PrfWriteProfileData(h, "Quavix", "Data", "xy\0z", 4);
    PrfWriteProfileData(h, "Quavix", "Byte", "\x40", 1);

    // Data: a larger buffer gets the stored bytes and their count, a smaller
    // one as many bytes as fit; the rest of the buffer is untouched.
    char buf[16];
    // The fill character marks the bytes that a query did not write.
    std::memset(buf, '#', sizeof buf);
    ULONG cb = sizeof buf;
    ASSERT_TRUE(PrfQueryProfileData(h, "Quavix", "Byte", buf, &cb));
    EXPECT_EQ(cb, 1u);
    EXPECT_EQ(std::string(buf, 3), "\x40##");
    std::memset(buf, '#', sizeof buf);
    // The stored text is 7 bytes with its terminator. A room of 3 gets "abc" and no terminator,
    // because the data query copies raw bytes; the # behind them must survive.
    cb = 3;
    ASSERT_TRUE(PrfQueryProfileData(h, "Quavix", "Text", buf, &cb));
    EXPECT_EQ(cb, 3u);
    EXPECT_EQ(std::string(buf, 4), "abc#");

    // A missing key leaves buffer and size alone.
    std::memset(buf, '#', sizeof buf);
    cb = 4;
    EXPECT_FALSE(PrfQueryProfileData(h, "Quavix", "Missing", buf, &cb));
    // An unknown application fails in the same way as an unknown key.
    EXPECT_FALSE(PrfQueryProfileData(h, "Nowhere", "Text", buf, &cb));
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(WinGetLastError(0) & 0xFFFF, PMERR_NOT_IN_IDX);

    // Texts: cut to the buffer and always terminated; the count includes the
    // terminator; data gives its bytes up to the first zero.
    struct Case {
        const char *key;
        const char *def;
        ULONG cch;
        const char *text;
        ULONG n;
    };
    // With room for 4, "abcdef" becomes "abc" and a terminator, which counts as 4. The single byte
    // 0x40 holds no zero and reads as "@", count 2. A default is cut in the same way, so
    // "fallback" in 5 gives "fall". A null default still leaves an empty text in the buffer but
    // counts 0, where an empty default counts 1.
    const Case cases[] = {
        {"Text", "", 16, "abcdef", 7},
        {"Text", "", 4, "abc", 4},
        {"Text", "", 1, "", 1},
        {"Data", "", 16, "xy", 3},
        {"Byte", "", 16, "@", 2},
        {"Missing", "fallback", 16, "fallback", 9},
        {"Missing", "fallback", 5, "fall", 5},
        {"Missing", "", 16, "", 1},
        {"Missing", nullptr, 16, "", 0},
    };
    for (const Case &c : cases) {
        std::memset(buf, '#', sizeof buf);
        ULONG n = PrfQueryProfileString(h, "Quavix", c.key, c.def, buf, c.cch);
        EXPECT_EQ(n, c.n) << c.key << " " << c.cch;
        EXPECT_STREQ(buf, c.text) << c.key << " " << c.cch;
    }
}

TEST_F(Prf, DeletesRemoveKeysAndApplications)
{
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    PrfWriteProfileString(h, "Quavix", "ExtMixer", "/usr/bin/mixer");
    PrfWriteProfileData(h, "Quavix", "Volume", "\x40", 1);
    PrfWriteProfileString(h, "Other", "A", "1");
    PrfWriteProfileString(h, "Gone", "B", "2");

    // A null value deletes the key in both write calls, whatever length goes with it, and deleting
    // a key that was never there succeeds. A null key, as with Gone, deletes the whole
    // application.
    EXPECT_TRUE(PrfWriteProfileString(h, "Quavix", "ExtMixer", nullptr));
    EXPECT_TRUE(PrfWriteProfileData(h, "Quavix", "Volume", nullptr, 1));
    EXPECT_TRUE(PrfWriteProfileString(h, "Quavix", "NeverThere", nullptr));
    EXPECT_TRUE(PrfWriteProfileData(h, "Gone", nullptr, nullptr, 0));
    EXPECT_EQ(data(h, "Quavix", "ExtMixer"), "<absent>");
    EXPECT_EQ(data(h, "Quavix", "Volume"), "<absent>");
    EXPECT_EQ(data(h, "Gone", "B"), "<absent>");
    // An application without keys is not written at all.
    EXPECT_EQ(slurp(ini), "[Other]\nA=\"1\"\n");
}

TEST_F(Prf, BadArgumentsFailWithoutTouchingTheFile)
{
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    PrfWriteProfileString(h, "Quavix", "Keep", "me");
    // This snapshot is compared after the refused writes and again after the calls on a closed
    // handle.
    const std::string before = slurp(ini);

    struct Case {
        const char *what;
        const char *app;
        const char *key;
        ULONG error;
    };
    // Such names could not be read back from the file: a newline would split the line, an equals
    // sign would end the key early, a leading bracket or semicolon would change the kind of line,
    // and blanks around a key are dropped on reading.
    const Case cases[] = {
        {"null application", nullptr, "K", PMERR_INVALID_PARAMETERS},
        {"empty application", "", "K", PMERR_INVALID_PARAMETERS},
        {"empty key", "Quavix", "", PMERR_INVALID_PARAMETERS},
        {"equals in key", "Quavix", "a=b", PMERR_INVALID_PARAMETERS},
        {"newline in key", "Quavix", "a\nb", PMERR_INVALID_PARAMETERS},
        {"key opens a section", "Quavix", "[x]", PMERR_INVALID_PARAMETERS},
        {"key looks like a comment", "Quavix", ";x", PMERR_INVALID_PARAMETERS},
        {"blank around key", "Quavix", " k", PMERR_INVALID_PARAMETERS},
        {"newline in application", "Qua\nvix", "K", PMERR_INVALID_PARAMETERS},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(PrfWriteProfileString(h, c.app, c.key, "v")) << c.what;
        EXPECT_EQ(WinGetLastError(0) & 0xFFFF, c.error) << c.what;
        EXPECT_FALSE(PrfWriteProfileData(h, c.app, c.key, "v", 1)) << c.what;
    }
    // This shows that 40000 bytes are too many; it does not pin down where the limit lies.
    std::string huge(40000, 'z');
    EXPECT_FALSE(PrfWriteProfileData(h, "Quavix", "Huge", huge.data(), huge.size()));
    EXPECT_EQ(WinGetLastError(0) & 0xFFFF, PMERR_VALUE_TOO_LONG);
    EXPECT_EQ(slurp(ini), before);

    // The key exists and the handle is open, so only the null buffer or the null size can be the
    // cause of these failures.
    ULONG cb = 4;
    char buf[4];
    EXPECT_FALSE(PrfQueryProfileData(h, "Quavix", "Keep", nullptr, &cb));
    EXPECT_FALSE(PrfQueryProfileData(h, "Quavix", "Keep", buf, nullptr));
    EXPECT_EQ(PrfQueryProfileString(h, "Quavix", "Keep", "", nullptr, 10), 0u);

    // From here the handle is stale: writing, querying and closing it again must all fail, and the
    // file must stay as it was.
    closeIni(h);
    EXPECT_FALSE(PrfWriteProfileString(h, "Quavix", "Keep", "again"));
    EXPECT_EQ(WinGetLastError(0) & 0xFFFF, PMERR_INVALID_HINI);
    EXPECT_FALSE(PrfQueryProfileData(h, "Quavix", "Keep", buf, &cb));
    EXPECT_FALSE(PrfCloseProfile(h));
    EXPECT_FALSE(PrfCloseProfile(NULLHANDLE));
    EXPECT_EQ(slurp(ini), before);
}

TEST_F(Prf, UnreadableProfilesFailTheOpen)
{
    struct Case {
        const char *what;
        fs::path path;
        ULONG error;
    };
    fs::create_directory(dir / "Quavix.ini");
    fs::create_directory(dir / "locked");
    // Opening a pipe for reading normally waits for a writer. None ever comes here, so an open
    // that waited would hang the test.
    mkfifo((dir / "pipe.ini").c_str(), 0600);
    // 17 << 20 is 17825792 bytes, above the limit of 16777216. The filler is one long comment
    // line, so the size is the only ground for refusal.
    spit(dir / "huge.ini", "[Quavix]\n" + std::string(17 << 20, ';'));
    const Case cases[] = {
        {"a directory of that name", dir / "Quavix.ini", ERROR_ACCESS_DENIED},
        {"a pipe of that name", dir / "pipe.ini", ERROR_ACCESS_DENIED},
        {"a missing folder", dir / "no" / "Quavix.ini", ERROR_PATH_NOT_FOUND},
        {"a file as folder", dir / "pipe.ini" / "Quavix.ini", ERROR_PATH_NOT_FOUND},
        {"a file over 16 MiB", dir / "huge.ini", ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PrfOpenProfile(0, c.path.c_str()), NULLHANDLE) << c.what;
        EXPECT_EQ(WinGetLastError(0) & 0xFFFF, c.error) << c.what;
    }
    EXPECT_EQ(PrfOpenProfile(0, nullptr), NULLHANDLE);
    EXPECT_EQ(PrfOpenProfile(0, ""), NULLHANDLE);
    // A failed open must not create the missing folder on the way.
    EXPECT_FALSE(fs::exists(dir / "no"));

    // Mode bits do not stop root from reading or creating files, so these two cases are left out
    // for it.
    if (geteuid() != 0) {
        // The order matters: the file is made while the folder is still writable, and the folder
        // is locked afterwards. The first open fails on the file's own mode, the second on
        // creating a new file in the locked folder.
        spit(dir / "locked" / "Quavix.ini", "[Quavix]\n");
        fs::permissions(dir / "locked" / "Quavix.ini", fs::perms::none);
        EXPECT_EQ(PrfOpenProfile(0, (dir / "locked" / "Quavix.ini").c_str()), NULLHANDLE);
        EXPECT_EQ(WinGetLastError(0) & 0xFFFF, ERROR_ACCESS_DENIED);
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(PrfOpenProfile(0, (dir / "locked" / "New.ini").c_str()), NULLHANDLE);
        EXPECT_EQ(WinGetLastError(0) & 0xFFFF, ERROR_ACCESS_DENIED);
        // Without the owner's rights the folder could not be emptied when the test directory is
        // cleared.
        fs::permissions(dir / "locked", fs::perms::owner_all);
    }
}

TEST_F(Prf, OpenCreatesAnEmptyFileThatKeepsItsMode)
{
    // The umask is fixed around the open so that the expected 0644 does not depend on the user's
    // setting. It applies to the whole process and is put back at once, before an ASSERT can leave
    // the test.
    mode_t old = umask(022);
    HINI h = openIni(ini);
    umask(old);
    ASSERT_NE(h, NULLHANDLE);
    ASSERT_TRUE(fs::is_regular_file(ini));
    EXPECT_EQ(fs::file_size(ini), 0u);
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms(0644));

    PrfWriteProfileString(h, "Quavix", "A", "1");
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms(0644));
    // A write puts a new file in place of the old one, so the mode has to be carried over. 0640
    // differs from the mode at creation and so shows that the current mode is taken.
    fs::permissions(ini, fs::perms(0640));
    PrfWriteProfileString(h, "Quavix", "A", "2");
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms(0640));
    EXPECT_EQ(slurp(ini), "[Quavix]\nA=\"2\"\n");
}

TEST_F(Prf, ReplaceLeavesTheFolderAsItWas)
{
    spit(dir / "song.mod", "not a module");
    // The name starts like a temporary of this profile but ends in four characters where a
    // temporary has six.
    spit(dir / ".Quavix.ini.keep", "a file with a temporary-looking name");
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    // The values 0 to 4 all differ from what is stored, so each pass really replaces the file.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(PrfWriteProfileData(h, "Quavix", "N", &i, 4));
    // The full listing is compared, so a temporary file left behind would show up as an extra
    // name.
    EXPECT_EQ(qxtest::ListDir(dir), (std::vector<std::string>{".Quavix.ini.keep", "Quavix.ini", "song.mod"}));
    EXPECT_EQ(slurp(dir / "song.mod"), "not a module");
    EXPECT_EQ(slurp(dir / ".Quavix.ini.keep"), "a file with a temporary-looking name");
}

TEST_F(Prf, WritesThroughALinkKeepTheLink)
{
    fs::create_directory(dir / "real");
    spit(dir / "real" / "target.ini", "[Quavix]\nA=u8:1\n");
    // The link's target is relative and is resolved from the folder that holds the link.
    fs::create_symlink("real/target.ini", ini);
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    PrfWriteProfileData(h, "Quavix", "A", "\x02", 1);
    // Renaming the new file over the link itself would turn the link into a plain file and leave
    // the target with its old text.
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(slurp(dir / "real" / "target.ini"), "[Quavix]\nA=u8:2\n");
}

// A file under the profile's name that is not a profile, or a link to
// anything but a profile of ours, is refused at open and never touched.
TEST_F(Prf, OnlyProfilesOfOursAreTakenOver)
{
    struct Case {
        const char *what;
        std::string text;  // of the file the name leads to
        const char *link;  // the link's target, "" for a plain file
        uid_t owner;       // of the target
        ULONG error;       // 0: the profile opens and takes writes
    };
    std::mt19937 rng(1234);
    std::string noise(4096, '\0');
    for (char &c : noise)
        c = static_cast<char>(rng());
    const uid_t me = geteuid(), other = 65534;
    const std::string shell = "export PATH=$HOME/bin:$PATH\nalias ll='ls -l'\n";
    // What counts is a readable application line or no content at all: blank lines alone open, and
    // so does junk followed by [Other], but a key without an application does not. A link to
    // nothing is refused, although a plain missing file would be created.
    const std::vector<Case> cases = {
        {"a shell script", shell, "", me, PMERR_NOT_A_PROFILE},
        {"binary noise", noise, "", me, PMERR_NOT_A_PROFILE},
        {"keys without an application", "A=u8:1\n", "", me, PMERR_NOT_A_PROFILE},
        {"blank lines only", " \n\r\n\t\n", "", me, 0},
        {"junk before an application", "junk\n[Other]\nK=u8:3\n", "", me, 0},
        {"link to a shell script", shell, "target", me, PMERR_NOT_A_PROFILE},
        {"link to an empty file", "", "target", me, 0},
        {"link to a profile", "[Quavix]\nA=u8:1\n", "target", me, 0},
        {"link to another user's profile", "[Quavix]\nA=u8:1\n", "target", other, ERROR_ACCESS_DENIED},
        {"link to nothing", "", "missing", me, ERROR_ACCESS_DENIED},
        {"link to a folder", "", "folder", me, ERROR_ACCESS_DENIED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so no file or link of the case before can affect
        // it.
        fs::remove_all(dir);
        fs::create_directories(dir / "folder");
        const std::string link = c.link;
        // This is the path that receives the text: the profile's own name, or the target when the
        // name is a link.
        const fs::path file = link.empty() ? ini : dir / link;
        // "missing" must stay absent and "folder" already exists as a directory, so neither can be
        // given text.
        if (link != "missing" && link != "folder")
            spit(file, c.text);
        if (!link.empty())
            fs::create_symlink(link, ini);
        // Only root can give a file to another user, so other users skip this case.
        if (c.owner != me) {
            if (me != 0)
                continue;
            ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
        }
        // Opened without openIni, so a successful case closes the handle itself before the next
        // one clears the folder.
        HINI h = PrfOpenProfile(0, ini.c_str());
        if (c.error == 0) {
            ASSERT_NE(h, NULLHANDLE);
            EXPECT_TRUE(PrfWriteProfileData(h, "Quavix", "New", "\x05", 1));
            // The rest of the text differs from case to case, so only the new line is looked for,
            // and in the target where there is a link.
            EXPECT_NE(slurp(file).find("New=u8:5\n"), std::string::npos);
            EXPECT_EQ(fs::is_symlink(ini), !link.empty());
            PrfCloseProfile(h);
            continue;
        }
        EXPECT_EQ(h, NULLHANDLE);
        EXPECT_EQ(WinGetLastError(0) & 0xFFFF, c.error);
        // The link test comes first because is_regular_file follows links, and a link to nothing
        // or to a folder would fail it.
        EXPECT_TRUE(fs::is_symlink(ini) || fs::is_regular_file(ini));
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(slurp(file), c.text);
        }
        // The refused open must neither create the target through the link nor put a file into the
        // folder.
        EXPECT_FALSE(fs::exists(dir / "missing"));
        EXPECT_TRUE(fs::is_empty(dir / "folder"));
    }
}

// A killed write leaves its temporary file; the next open removes ours, by
// their exact name and owner, and nothing else.
TEST_F(Prf, OpenRemovesTemporariesOfKilledWrites)
{
    struct Case {
        const char *name;
        bool removed;
    };
    // Those removed have a dot, the profile's exact name, another dot and six lower-case letters
    // or digits. The others each miss one point: capitals, five or seven characters, a dash, no
    // leading dot, another profile's name, or the name in other case.
    const Case cases[] = {
        {".Quavix.ini.abc123", true},  {".Quavix.ini.zz09a1", true},   {".Quavix.ini.ABC123", false},
        {".Quavix.ini.abc12", false},  {".Quavix.ini.abc1234", false}, {".Quavix.ini.abc-12", false},
        {"Quavix.ini.abc123", false},  {".Other.ini.abc123", false},   {".Quavix.ini.keep", false},
        {".quavix.ini.abc123", false},
    };
    spit(ini, "[Quavix]\nA=u8:1\n");
    for (const Case &c : cases)
        spit(dir / c.name, "partial profile");
    spit(dir / "elsewhere", "kept");
    // These two names fit the pattern, but a link and a folder are not files that a write could
    // have left, so both must stay, as must the link's target.
    fs::create_symlink("elsewhere", dir / ".Quavix.ini.lnk000");
    fs::create_directory(dir / ".Quavix.ini.dir000");
    // Only root can give this file away. For other users it remains their own, fits the pattern
    // and is removed, which is why the check below depends on the user.
    spit(dir / ".Quavix.ini.oth000", "another user's");
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir / ".Quavix.ini.oth000").c_str(), 65534, 65534), 0);
    }

    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    for (const Case &c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_symlink(dir / ".Quavix.ini.lnk000"));
    EXPECT_EQ(slurp(dir / "elsewhere"), "kept");
    EXPECT_TRUE(fs::is_directory(dir / ".Quavix.ini.dir000"));
    EXPECT_EQ(fs::exists(dir / ".Quavix.ini.oth000"), geteuid() == 0);
    EXPECT_EQ(data(h, "Quavix", "A"), bytes({1}));
    // The profile is closed before its file is moved and replaced by a link.
    closeIni(h);

    // Through a link, the temporaries lie beside the file the link leads to.
    fs::create_directory(dir / "real");
    fs::rename(ini, dir / "real" / "p.ini");
    fs::create_symlink("real/p.ini", ini);
    spit(dir / "real" / ".p.ini.k1ll3d", "partial");
    // The name fits the link, but the search goes by the target's folder and name, so this file
    // stays while .p.ini.k1ll3d goes.
    spit(dir / ".Quavix.ini.abc999", "not beside the target");
    h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    EXPECT_FALSE(fs::exists(dir / "real" / ".p.ini.k1ll3d"));
    EXPECT_TRUE(fs::exists(dir / ".Quavix.ini.abc999"));
}

// Writes between PrfBeginUpdate and PrfEndUpdate reach the file in one
// replacement at the end; the open profile sees them at once.
TEST_F(Prf, AnUpdateReplacesTheFileOnce)
{
    spit(ini, "[Quavix]\nA=u8:1\n");
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    // Updates nest: with two begins, the first end writes nothing, and only the second one
    // replaces the file.
    ASSERT_TRUE(PrfBeginUpdate(h));
    ASSERT_TRUE(PrfBeginUpdate(h));
    EXPECT_TRUE(PrfWriteProfileData(h, "Quavix", "A", "\x02", 1));
    EXPECT_TRUE(PrfWriteProfileString(h, "Quavix", "B", "b"));
    EXPECT_TRUE(PrfEndUpdate(h));
    EXPECT_TRUE(PrfWriteProfileString(h, "Other", "C", "c"));
    // Between the two ends the open profile has the new value while the file still holds the old
    // text, and no temporary file has been made yet.
    EXPECT_EQ(data(h, "Quavix", "A"), bytes({2}));
    EXPECT_EQ(slurp(ini), "[Quavix]\nA=u8:1\n");
    EXPECT_EQ(qxtest::ListDir(dir), (std::vector<std::string>{"Quavix.ini"}));
    EXPECT_TRUE(PrfEndUpdate(h));
    EXPECT_EQ(slurp(ini), "[Quavix]\nA=u8:2\nB=\"b\"\n\n[Other]\nC=\"c\"\n");
    // An end without a matching begin is an error, which also shows that the two ends above used
    // up both begins.
    EXPECT_FALSE(PrfEndUpdate(h));
    EXPECT_EQ(WinGetLastError(0) & 0xFFFF, PMERR_INVALID_PARAMETERS);

    // A profile made read-only meanwhile: the write fails at once.
    ASSERT_TRUE(PrfBeginUpdate(h));
    // Root is not skipped here, so the refusal is expected even for a user whom the mode bits
    // would not stop.
    fs::permissions(ini, fs::perms(0444));
    EXPECT_FALSE(PrfWriteProfileData(h, "Quavix", "A", "\x03", 1));
    EXPECT_EQ(WinGetLastError(0) & 0xFFFF, ERROR_ACCESS_DENIED);
    EXPECT_EQ(data(h, "Quavix", "A"), bytes({2}));
    // The refused write left nothing pending, so the end succeeds although the file is still
    // read-only.
    EXPECT_TRUE(PrfEndUpdate(h));
    fs::permissions(ini, fs::perms(0644));

    // The file refuses the end's replacement: the open profile is the file's.
    const std::string before = slurp(ini);
    ASSERT_TRUE(PrfBeginUpdate(h));
    EXPECT_TRUE(PrfWriteProfileData(h, "Quavix", "A", "\x04", 1));
    // A folder in the file's place makes the rename fail. The value 4 was accepted earlier but
    // never reached the file, so the open profile must go back to 2.
    fs::remove(ini);
    fs::create_directory(ini);
    EXPECT_FALSE(PrfEndUpdate(h));
    EXPECT_EQ(data(h, "Quavix", "A"), bytes({2}));
    fs::remove(ini);
    // Puts the last good text back, so that the next update starts from a real file.
    spit(ini, before);

    // Closing ends an update.
    ASSERT_TRUE(PrfBeginUpdate(h));
    EXPECT_TRUE(PrfWriteProfileData(h, "Quavix", "A", "\x05", 1));
    closeIni(h);
    EXPECT_EQ(slurp(ini), "[Quavix]\nA=u8:5\nB=\"b\"\n\n[Other]\nC=\"c\"\n");
    EXPECT_FALSE(PrfBeginUpdate(h));
    EXPECT_EQ(WinGetLastError(0) & 0xFFFF, PMERR_INVALID_HINI);
}

TEST_F(Prf, UnchangedWritesLeaveTheFileAlone)
{
    // The note serves as a marker: a rewrite drops comments, so as long as it is there the file
    // has not been replaced.
    spit(ini, "; my notes\n[Quavix]\nA=u8:1\nB=\"x\"\n");
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    EXPECT_TRUE(PrfWriteProfileData(h, "Quavix", "A", "\x01", 1));
    EXPECT_TRUE(PrfWriteProfileString(h, "Quavix", "B", "x"));
    // Deleting a key that does not exist changes nothing and so must not cause a rewrite.
    EXPECT_TRUE(PrfWriteProfileString(h, "Quavix", "C", nullptr));
    EXPECT_EQ(slurp(ini), "; my notes\n[Quavix]\nA=u8:1\nB=\"x\"\n");
    // The same bytes as the other kind are a change.
    EXPECT_TRUE(PrfWriteProfileData(h, "Quavix", "B", "x", 1));
    // The character x is 120, and a single byte is written as a u8. The missing note shows that
    // this time the file was replaced.
    EXPECT_EQ(slurp(ini), "[Quavix]\nA=u8:1\nB=u8:120\n");
}

// A write that cannot complete leaves the old file, reports the error, keeps
// the open profile as it was and leaves no temporary file behind.
TEST_F(Prf, FailedWritesKeepTheOldProfile)
{
    struct Case {
        const char *what;
        bool needsNonRoot;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        ULONG error;
    };
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Writing past the file size limit raises this signal, which would end the process by default.
    // When it is ignored, the write call fails with an error that the store can report.
    signal(SIGXFSZ, SIG_IGN);
    // The actions capture the fixture and the saved limit by reference, so they are valid only
    // while this test runs.
    const std::vector<Case> cases = {
        {"full disk", false,
         [&] {
             rlimit small = oldLimit;
             // The old profile takes 21 bytes and fits within 64, while the 200-character value
             // added below cannot. Only the soft limit is lowered, so it can be raised again
             // afterwards.
             small.rlim_cur = 64;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &oldLimit); }, ERROR_DISK_FULL},
        {"profile made read-only", false, [&] { fs::permissions(ini, fs::perms(0444)); },
         [&] { fs::permissions(ini, fs::perms(0644)); }, ERROR_ACCESS_DENIED},
        {"read-only folder", true, [&] { fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec); },
         [&] { fs::permissions(dir, fs::perms::owner_all); }, ERROR_ACCESS_DENIED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && geteuid() == 0)
            continue;
        // Removing the file of the case before makes the next open start from an empty profile.
        fs::remove(ini);
        HINI h = openIni(ini);
        ASSERT_NE(h, NULLHANDLE);
        ASSERT_TRUE(PrfWriteProfileString(h, "Quavix", "Old", "value"));
        const std::string before = slurp(ini);
        const auto names = qxtest::ListDir(dir);

        c.breakIt();
        const std::string big(200, 'n');
        BOOL ok = PrfWriteProfileString(h, "Quavix", "New", big.c_str());
        // The error is fetched and the fault mended before the first check. The size limit covers
        // the whole process, so a failure message going to a file could be cut off too.
        ULONG err = WinGetLastError(0);
        c.mendIt();

        EXPECT_FALSE(ok);
        EXPECT_EQ(err & 0xFFFF, c.error);
        // The file, the folder listing and the open profile are compared separately, since each
        // could be left half changed on its own.
        EXPECT_EQ(slurp(ini), before);
        EXPECT_EQ(qxtest::ListDir(dir), names);
        EXPECT_EQ(data(h, "Quavix", "New"), "<absent>");
        EXPECT_EQ(data(h, "Quavix", "Old"), std::string("value") + '\0');
        closeIni(h);
    }

    // The profile was replaced by a folder of that name: the rename fails.
    fs::remove(ini);
    HINI h = openIni(ini);
    ASSERT_NE(h, NULLHANDLE);
    fs::remove(ini);
    // A file cannot be renamed over a directory, and the entry inside must survive the attempt.
    fs::create_directories(ini / "inside");
    EXPECT_FALSE(PrfWriteProfileString(h, "Quavix", "New", "v"));
    EXPECT_EQ(WinGetLastError(0) & 0xFFFF, ERROR_ACCESS_DENIED);
    // The single name shows that the temporary file was removed after the failed rename.
    EXPECT_EQ(qxtest::ListDir(dir), (std::vector<std::string>{"Quavix.ini"}));
    EXPECT_TRUE(fs::is_directory(ini / "inside"));
}

TEST_F(Prf, ABareNameStaysWhereItWasOpened)
{
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    fs::current_path(dir / "a");
    HINI h = openIni("Quavix.ini");
    ASSERT_NE(h, NULLHANDLE);
    // The working folder changes between the open and the write, so a store that kept only the
    // bare name would write into b.
    fs::current_path(dir / "b");
    ASSERT_TRUE(PrfWriteProfileString(h, "Quavix", "DefaultPath", "/b"));
    EXPECT_EQ(slurp(dir / "a" / "Quavix.ini"), "[Quavix]\nDefaultPath=\"/b\"\n");
    EXPECT_TRUE(fs::is_empty(dir / "b"));

    // A second open of the same file shares what the first wrote.
    HINI h2 = openIni(dir / "a" / "Quavix.ini");
    ASSERT_NE(h2, NULLHANDLE);
    // The handles differ but stand for one shared profile: the first sees the write of the second
    // without a new open, and closing the first leaves the second usable.
    EXPECT_NE(h2, h);
    PrfWriteProfileString(h2, "Quavix", "Second", "yes");
    EXPECT_EQ(data(h, "Quavix", "Second"), std::string("yes") + '\0');
    closeIni(h);
    EXPECT_EQ(data(h2, "Quavix", "DefaultPath"), std::string("/b") + '\0');
}

TEST(PrfHome, HomeDirectoryWithoutClosingSlash)
{
    const char *saved = std::getenv("HOME");
    // Copied because a later setenv may invalidate the text that getenv returned; afterwards the
    // pointer serves only to tell whether HOME was set.
    std::string keep = saved != nullptr ? saved : "";
    char buf[64];
    struct Case {
        const char *home;
        const char *expected;
    };
    // Closing slashes are dropped, except that the root folder keeps its only one.
    const Case cases[] = {
        {"/home/user", "/home/user"},
        {"/home/user//", "/home/user"},
        {"/", "/"},
    };
    for (const Case &c : cases) {
        setenv("HOME", c.home, 1);
        ASSERT_EQ(DosQueryHomeDir(buf, sizeof buf), NO_ERROR) << c.home;
        EXPECT_STREQ(buf, c.expected) << c.home;
    }
    // A relative or missing HOME falls back to the password database.
    setenv("HOME", "relative/dir", 1);
    ASSERT_EQ(DosQueryHomeDir(buf, sizeof buf), NO_ERROR);
    // The result depends on the account that runs the test, so only its being an absolute path is
    // checked.
    EXPECT_EQ(buf[0], '/');
    setenv("HOME", "/home/user", 1);
    // "/home/user" has 10 characters and needs 11 bytes with its terminator, so 10 is one too few
    // and 11 just fits.
    EXPECT_EQ(DosQueryHomeDir(buf, 10), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQueryHomeDir(buf, 11), NO_ERROR);
    // The environment is shared by the whole process, so HOME gets its old value back, or is
    // removed if it was not set before.
    if (saved != nullptr)
        setenv("HOME", keep.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
