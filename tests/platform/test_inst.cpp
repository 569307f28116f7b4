// The single-instance pieces that need no second process: the wire format's
// checks, the credential rule, argument checks and giveable blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "instance.h"
#include "pm.h"
#include "qt/remotewin.h"

namespace {

// Exercises, within one process, the rules by which one program instance may pass a message to
// another, and the shared memory calls beside them. Frames are built by the real encoder and then
// damaged one field at a time, so each refusal can be traced to a single rule. Header, text and
// whole-frame checks are tested separately, followed by the rules on which messages and which
// users are accepted. The remaining tests cover window handles of other processes and the
// arguments, names and lifetime of shared memory. Many of them preset their outputs to show that a
// refused call leaves them alone.
std::vector<unsigned char> sendFrame(const std::string &text)
{
    qxp::InstanceRequest req;
    req.kind = qxp::InstanceKind::Send;
    req.msg = 4097;
    req.mp1IsText = true;
    req.mp2 = 3;
    // The length on the wire counts the terminating zero, so a text of 8 characters is sent as 9
    // bytes.
    req.textLen = static_cast<std::uint32_t>(text.size() + 1);
    return qxp::encodeInstanceRequest(req, text.c_str());
}

// Overwrites a field in a copy, so the caller's frame stays good for the next case. The type of
// the value decides how many bytes are replaced, which is why callers spell out uint16_t or
// uint32_t. Nothing checks the offset: it must leave room for the whole value inside the frame.
template <typename T>
std::vector<unsigned char> patched(std::vector<unsigned char> f, std::size_t at, T v)
{
    std::memcpy(f.data() + at, &v, sizeof v);
    return f;
}

TEST(InstanceWire, AWellFormedSendRoundTrips)
{
    auto f = sendFrame("\"/m/a.xm");
    ASSERT_EQ(f.size(), qxp::kInstanceHeaderSize + 9);
    qxp::InstanceRequest got;
    ASSERT_TRUE(qxp::parseInstanceHeader(f.data(), &got));
    EXPECT_EQ(got.kind, qxp::InstanceKind::Send);
    EXPECT_EQ(got.msg, 4097u);
    EXPECT_TRUE(got.mp1IsText);
    EXPECT_EQ(got.mp2, 3u);
    EXPECT_EQ(got.textLen, 9u);
    EXPECT_TRUE(qxp::checkInstanceText(reinterpret_cast<const char *>(f.data()) + qxp::kInstanceHeaderSize, 9));

    // A message with a number carries no text, so its frame is the bare header. All eight bytes of
    // the number differ, so a lost half or a swapped byte would show.
    qxp::InstanceRequest num;
    num.kind = qxp::InstanceKind::Send;
    num.msg = 7;
    num.mp1 = 0x1122334455667788ull;
    auto n = qxp::encodeInstanceRequest(num, nullptr);
    ASSERT_EQ(n.size(), qxp::kInstanceHeaderSize);
    // Parses into the request that still holds the text message from above, so the parser has to
    // clear the text mark and not just set it.
    ASSERT_TRUE(qxp::parseInstanceHeader(n.data(), &got));
    EXPECT_FALSE(got.mp1IsText);
    EXPECT_EQ(got.mp1, 0x1122334455667788ull);

    auto rep = qxp::encodeInstanceReply(qxp::InstanceStatus::NotReady, 99, 1234);
    qxp::InstanceStatus status;
    std::uint64_t result;
    std::uint32_t pid;
    ASSERT_TRUE(qxp::parseInstanceReply(rep.data(), &status, &result, &pid));
    EXPECT_EQ(status, qxp::InstanceStatus::NotReady);
    EXPECT_EQ(result, 99u);
    EXPECT_EQ(pid, 1234u);
    // The patched copy is a temporary, but it lives until the call has returned, so the pointer
    // from data() stays valid. Here the 16-bit field at offset 6 gets a value that is refused; the
    // next line wipes the first word.
    EXPECT_FALSE(qxp::parseInstanceReply(patched(rep, 6, std::uint16_t{9}).data(), &status, &result, &pid));
    EXPECT_FALSE(qxp::parseInstanceReply(patched(rep, 0, std::uint32_t{0}).data(), &status, &result, &pid));
}

TEST(InstanceWire, MalformedHeadersAreRejected)
{
    const auto good = sendFrame("\"/m/a.xm");
    qxp::InstanceRequest query;
    // A request left at its defaults encodes as a query, the other kind of frame, which carries
    // neither message nor text.
    const auto q = qxp::encodeInstanceRequest(query, nullptr);
    struct Case {
        const char *name;
        // Each entry breaks one rule of an otherwise good frame. Some need two patches, because
        // the rule links two fields: clearing the flag word at offset 12 turns the text into a
        // number, and only then is the length at offset 32 wrong for being nonzero. The flag value
        // 3 keeps the text bit and adds one that is not known.
        std::vector<unsigned char> frame;
    } cases[] = {
        {"magic", patched(good, 0, std::uint32_t{0x12345678})},
        {"version", patched(good, 4, std::uint16_t{2})},
        {"kind 0", patched(good, 6, std::uint16_t{0})},
        {"kind 3", patched(good, 6, std::uint16_t{3})},
        {"unknown flag", patched(good, 12, std::uint32_t{3})},
        {"text and a number", patched(good, 16, std::uint64_t{5})},
        {"empty text length", patched(good, 32, std::uint32_t{0})},
        {"text longer than a message", patched(good, 32, std::uint32_t{qxp::kInstanceMaxText + 1})},
        {"huge text length", patched(good, 32, std::uint32_t{0xffffffffu})},
        {"reserved word", patched(good, 36, std::uint32_t{1})},
        {"number with a text length", patched(patched(good, 12, std::uint32_t{0}), 32, std::uint32_t{4})},
        {"query with a message", patched(q, 8, std::uint32_t{4097})},
        {"query with a text", patched(patched(q, 12, std::uint32_t{1}), 32, std::uint32_t{2})},
    };
    for (auto &c : cases) {
        qxp::InstanceRequest got;
        // A marker no frame here contains. It must survive a refusal, so the parser may not fill
        // in the result until all its checks have passed.
        got.msg = 555;
        EXPECT_FALSE(qxp::parseInstanceHeader(c.frame.data(), &got)) << c.name;
        EXPECT_EQ(got.msg, 555u) << c.name << ": left untouched";
    }
    qxp::InstanceRequest got;
    // The largest length is itself allowed. The frame holds far less text than that, which does
    // not matter here, as the header parser is given no size and judges the header alone.
    EXPECT_TRUE(qxp::parseInstanceHeader(patched(good, 32, std::uint32_t{qxp::kInstanceMaxText}).data(), &got));
    EXPECT_TRUE(qxp::parseInstanceHeader(q.data(), &got));
    EXPECT_EQ(got.kind, qxp::InstanceKind::Query);
}

TEST(InstanceWire, TextMustEndInItsOnlyZero)
{
    // The strings are built with explicit lengths, because the zeros inside them would otherwise
    // cut them short. A lone zero is a valid empty text, while no bytes at all is not.
    struct Case {
        std::string bytes;
        bool ok;
    } cases[] = {
        {std::string("\"/a.xm\0", 7), true},    {std::string("\0", 1), true},    {std::string("\"/a.xm", 6), false},
        {std::string("\"/a\0.xm\0", 8), false}, {std::string("\0\0", 2), false}, {std::string(), false},
    };
    for (auto &c : cases)
        EXPECT_EQ(qxp::checkInstanceText(c.bytes.data(), c.bytes.size()), c.ok) << c.bytes.size();
    // The limit includes the terminating zero, so the last of the allowed bytes is turned into it.
    std::string longest(qxp::kInstanceMaxText, 'x');
    longest.back() = '\0';
    EXPECT_TRUE(qxp::checkInstanceText(longest.data(), longest.size()));
    longest += '\0';
    EXPECT_FALSE(qxp::checkInstanceText(longest.data(), longest.size()));
}

TEST(InstanceWire, AFrameIsWholeOnlyWithExactlyItsBytes)
{
    const auto good = sendFrame("\"/m/a.xm");
    qxp::InstanceRequest query;
    const auto q = qxp::encodeInstanceRequest(query, nullptr);
    auto plus = [](std::vector<unsigned char> f, unsigned char b) {
        f.push_back(b);
        return f;
    };
    auto cut = [](const std::vector<unsigned char> &f, std::size_t n) {
        return std::vector<unsigned char>(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
    };
    std::vector<unsigned char> inner = good;
    // Replaces the third character of the text. The length in the header still fits, so only the
    // look at the text itself can refuse this frame.
    inner[qxp::kInstanceHeaderSize + 2] = 0;
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        // NeedMore means that the bytes so far could still become a good frame, Bad that no
        // further bytes can help. A broken header is therefore Bad as soon as it is complete,
        // without waiting for its text, and bytes beyond the announced length are Bad too.
        qxp::InstanceFrame want;
    } cases[] = {
        {"nothing", {}, qxp::InstanceFrame::NeedMore},
        {"half a header", cut(good, 20), qxp::InstanceFrame::NeedMore},
        {"a header without its text", cut(good, qxp::kInstanceHeaderSize), qxp::InstanceFrame::NeedMore},
        {"all but the last byte", cut(good, good.size() - 1), qxp::InstanceFrame::NeedMore},
        {"a whole send", good, qxp::InstanceFrame::Whole},
        {"a whole query", q, qxp::InstanceFrame::Whole},
        {"a byte too many", plus(good, 'z'), qxp::InstanceFrame::Bad},
        {"a query and more", plus(q, 0), qxp::InstanceFrame::Bad},
        {"a zero inside the text", inner, qxp::InstanceFrame::Bad},
        {"a bad header, short of its text", cut(patched(good, 0, std::uint32_t{1}), qxp::kInstanceHeaderSize),
         qxp::InstanceFrame::Bad},
    };
    for (auto &c : cases) {
        qxp::InstanceRequest got;
        got.msg = 555;
        EXPECT_EQ(qxp::parseInstanceFrame(c.bytes.data(), c.bytes.size(), &got), c.want) << c.name;
        // Only a whole frame may fill the request; a caller that is still collecting bytes gets
        // nothing half-read.
        if (c.want != qxp::InstanceFrame::Whole) {
            EXPECT_EQ(got.msg, 555u) << c.name << ": left untouched";
        }
    }
}

TEST(InstanceWire, OnlyAdmittedMessagesPass)
{
    // Only the message number is set. The cases below show what the defaults then admit: a text as
    // first parameter and zero as the second.
    qxp::InstanceRule handOff;
    handOff.msg = 4097;
    qxp::InstanceRule command;
    command.msg = 0x0110;
    command.mp1IsText = false;
    const qxp::InstanceRule rules[] = {handOff, command};
    auto req = [](qxp::InstanceKind kind, std::uint32_t msg, bool text, std::uint64_t mp2) {
        qxp::InstanceRequest r;
        r.kind = kind;
        r.msg = msg;
        r.mp1IsText = text;
        r.mp2 = mp2;
        return r;
    };
    struct Case {
        const char *name;
        qxp::InstanceRequest req;
        // How many entries of the rules array are handed over, counted from the front. With 1 only
        // the hand-off is known, so the command is refused although its rule is in the array.
        std::size_t rules;
        bool admitted;
    } cases[] = {
        {"a query, without rules", req(qxp::InstanceKind::Query, 0, false, 0), 0, true},
        {"the hand-off, without rules", req(qxp::InstanceKind::Send, 4097, true, 0), 0, false},
        {"the hand-off", req(qxp::InstanceKind::Send, 4097, true, 0), 2, true},
        {"the hand-off with a number", req(qxp::InstanceKind::Send, 4097, false, 0), 2, false},
        {"another queue command", req(qxp::InstanceKind::Send, 4097, true, 1), 2, false},
        {"another message", req(qxp::InstanceKind::Send, 4098, true, 0), 2, false},
        {"a command with a number", req(qxp::InstanceKind::Send, 0x0110, false, 0), 2, true},
        {"a command with a text", req(qxp::InstanceKind::Send, 0x0110, true, 0), 2, false},
        {"a command past the rules given", req(qxp::InstanceKind::Send, 0x0110, false, 0), 1, false},
    };
    for (auto &c : cases)
        EXPECT_EQ(qxp::instanceRequestAdmitted(c.req, rules, c.rules), c.admitted) << c.name;
}

TEST(InstancePeer, OnlyTheSameUserWithKnownCredentials)
{
    struct Case {
        bool known;
        unsigned long peer, own;
        bool allowed;
    } cases[] = {
        {true, 1000, 1000, true},  {true, 0, 0, true},
        {true, 1001, 1000, false}, {true, 0, 1000, false},  // not even root may hand a file to another user's copy
        {true, 1000, 0, false},    {false, 1000, 1000, false},
    };
    // Both conditions are needed: the credentials must be known and the two user numbers equal.
    // The last case has equal numbers, yet is refused because they are not known.
    for (auto &c : cases)
        EXPECT_EQ(qxp::instancePeerAllowed(c.known, c.peer, c.own), c.allowed) << c.peer << " " << c.own;
}

TEST(InstanceHandles, RemoteHandlesAreMarkedByTheTopBit)
{
    EXPECT_TRUE(qxp::isRemoteWindow(0x80000001u));
    EXPECT_FALSE(qxp::isRemoteWindow(0x7fffffffu));
    EXPECT_FALSE(qxp::isRemoteWindow(NULLHANDLE));
    // A handle this process never learnt of reaches nothing.
    PID pid = 9;
    // The handle has the top bit, so it counts as remote, but no process is recorded for it. The
    // query fails and leaves the 9 in place, and a message sent to it gives an empty result.
    EXPECT_FALSE(qxp::remoteWindowProcess(0x80001234u, &pid, nullptr));
    EXPECT_EQ(pid, 9u);
    EXPECT_EQ(qxp::remoteSendMsg(0x80001234u, 4097, MPFROMLONG(1), MPFROMLONG(0)), MRVOID);
    // Nor through the window calls.
    EXPECT_FALSE(WinQueryWindowProcess(0x80001234u, &pid, nullptr));
    EXPECT_EQ(pid, 9u);
    EXPECT_EQ(WinSendMsg(0x80001234u, 4097, MPFROMLONG(1), MPFROMLONG(0)), MRVOID);
}

TEST(SharedMem, BadArgumentsAreRefused)
{
    PVOID pb = nullptr;
    const char *name = "\\sharemem\\QX_HWND";
    struct Case {
        const char *what;
        // The calls run while the table is being built, in the order of its entries, and the loop
        // only compares what they returned. They share one result pointer, so the check after the
        // loop covers all of them together.
        APIRET got, want;
    } cases[] = {
        {"get without a result", DosGetNamedSharedMem(nullptr, name, PAG_READ), ERROR_INVALID_PARAMETER},
        {"get without access", DosGetNamedSharedMem(&pb, name, 0), ERROR_INVALID_PARAMETER},
        {"get with a foreign flag", DosGetNamedSharedMem(&pb, name, PAG_READ | 0x8000u), ERROR_INVALID_PARAMETER},
        {"alloc without a result", DosAllocSharedMem(nullptr, nullptr, 16, PAG_WRITE), ERROR_INVALID_PARAMETER},
        {"alloc of nothing", DosAllocSharedMem(&pb, nullptr, 0, PAG_WRITE | OBJ_GIVEABLE), ERROR_INVALID_PARAMETER},
        {"alloc without access", DosAllocSharedMem(&pb, nullptr, 16, PAG_COMMIT), ERROR_INVALID_PARAMETER},
        {"alloc of too much", DosAllocSharedMem(&pb, nullptr, 0xffffffffu, PAG_WRITE | OBJ_GIVEABLE),
         ERROR_NOT_ENOUGH_MEMORY},
        {"a named giveable block", DosAllocSharedMem(&pb, name, 16, PAG_WRITE | OBJ_GIVEABLE), ERROR_INVALID_PARAMETER},
        {"free of nothing", DosFreeMem(nullptr), ERROR_INVALID_ADDRESS},
        {"free of a stranger", DosFreeMem(&pb), ERROR_INVALID_ADDRESS},
        {"give of a stranger", DosGiveSharedMem(&pb, 1, PAG_WRITE), ERROR_INVALID_ADDRESS},
    };
    for (auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(pb, nullptr) << "no call that failed filled the result";
}

TEST(SharedMem, NamesOutsideTheSharedSpaceAreRefused)
{
    // The entries miss the required form in different ways: no prefix or the wrong one, nothing
    // after it, a step to the parent, a slash, a blank, a second level, or forward slashes
    // throughout.
    const char *bad[] = {
        nullptr,
        "",
        "QX_HWND",
        "\\sharemem\\",
        "\\sharemem\\..\\x",
        "\\sharemem\\a/b",
        "\\sharemem\\a b",
        "\\sharemem\\sub\\name",
        "\\shmem\\QX_HWND",
        "/sharemem/QX_HWND",
    };
    std::string tooLong = "\\sharemem\\" + std::string(65, 'A');
    for (const char *n : bad) {
        // Fresh for each name, so no round sees a pointer left by an earlier one.
        PVOID pb = nullptr;
        EXPECT_EQ(DosGetNamedSharedMem(&pb, n, PAG_READ), ERROR_INVALID_NAME) << (n ? n : "null");
        // For allocation a null name asks for an unnamed block, as the giveable ones are, and is
        // not a naming error. The empty name is used in its place.
        EXPECT_EQ(DosAllocSharedMem(&pb, n ? n : "", 1024, PAG_COMMIT | PAG_WRITE), ERROR_INVALID_NAME)
            << (n ? n : "null");
    }
    PVOID pb = nullptr;
    EXPECT_EQ(DosGetNamedSharedMem(&pb, tooLong.c_str(), PAG_READ), ERROR_INVALID_NAME);
}

TEST(SharedMem, GiveableBlocksAreZeroedTrackedAndFreedOnce)
{
    PVOID a = nullptr, b = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&a, nullptr, 100, PAG_COMMIT | OBJ_GIVEABLE | PAG_WRITE), NO_ERROR);
    ASSERT_EQ(DosAllocSharedMem(&b, nullptr, 1, PAG_COMMIT | OBJ_GIVEABLE | PAG_WRITE), NO_ERROR);
    ASSERT_NE(a, b);
    // Checks each of the 100 requested bytes before any is written; the fill afterwards then uses
    // the block over its full length.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(static_cast<unsigned char *>(a)[i], 0);
    std::memset(a, 'q', 100);
    EXPECT_EQ(DosGiveSharedMem(a, 4321, PAG_WRITE), NO_ERROR);
    EXPECT_EQ(DosGiveSharedMem(a, 0, PAG_WRITE), ERROR_INVALID_PARAMETER);
    // A block is known only by its start address. A pointer one byte into it is refused, just like
    // one that was never allocated.
    EXPECT_EQ(DosGiveSharedMem(static_cast<char *>(a) + 1, 4321, PAG_WRITE), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DosFreeMem(a), NO_ERROR);
    // The first free removes the block from the record, so a second free, or giving it away, is
    // answered with an error instead of touching released memory.
    EXPECT_EQ(DosFreeMem(a), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DosGiveSharedMem(a, 4321, PAG_WRITE), ERROR_INVALID_ADDRESS);
    // The second block is still on record after the first is gone, so freeing one does not disturb
    // the other.
    EXPECT_EQ(DosFreeMem(b), NO_ERROR);
}

}  // namespace
