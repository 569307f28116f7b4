// Wire format of the messages between copies, and the peer credential rule.
#include "instance.h"

#include <cstring>

namespace {

constexpr std::uint32_t kRequestMagic = 0x31495851u;  // "QXI1"
constexpr std::uint32_t kReplyMagic = 0x31525851u;    // "QXR1"
constexpr std::uint16_t kVersion = 1;
constexpr std::uint32_t kFlagTextMp1 = 1u;

// Copies in the host's byte order, so both ends must share it. memcpy allows offsets that are not
// aligned for T. Nothing checks bounds: the caller must size the buffer to hold at + sizeof v.
template <typename T>
void put(std::vector<unsigned char> &out, std::size_t at, T v)
{
    std::memcpy(out.data() + at, &v, sizeof v);
}

template <typename T>
T get(const unsigned char *p, std::size_t at)
{
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

}  // namespace

namespace qxp {

// Bytes 36 to 39 are never written; they keep the zero fill, which parseInstanceHeader insists on.
// For a text request mp1 travels as 0 and the text follows the header, with textLen counting its
// closing NUL: "abc" goes as 4.
std::vector<unsigned char> encodeInstanceRequest(const InstanceRequest &req, const char *text)
{
    std::size_t textLen = req.mp1IsText ? req.textLen : 0;
    std::vector<unsigned char> out(kInstanceHeaderSize + textLen, 0);
    put(out, 0, kRequestMagic);
    put(out, 4, kVersion);
    put(out, 6, static_cast<std::uint16_t>(req.kind));
    put(out, 8, req.msg);
    put(out, 12, req.mp1IsText ? kFlagTextMp1 : 0u);
    put(out, 16, req.mp1IsText ? std::uint64_t{0} : req.mp1);
    put(out, 24, req.mp2);
    put(out, 32, static_cast<std::uint32_t>(textLen));
    if (textLen && text)
        std::memcpy(out.data() + kInstanceHeaderSize, text, textLen);
    return out;
}

// hdr must hold a full header, since no length is passed. Fields gather in a local, so *out is
// untouched when the header is refused.
bool parseInstanceHeader(const unsigned char *hdr, InstanceRequest *out)
{
    if (get<std::uint32_t>(hdr, 0) != kRequestMagic || get<std::uint16_t>(hdr, 4) != kVersion)
        return false;
    std::uint16_t kind = get<std::uint16_t>(hdr, 6);
    std::uint32_t flags = get<std::uint32_t>(hdr, 12);
    std::uint64_t mp1 = get<std::uint64_t>(hdr, 16);
    std::uint32_t textLen = get<std::uint32_t>(hdr, 32);
    // Unknown flag bits are refused rather than ignored, so a new flag cannot be added without
    // changing this reader too.
    if (get<std::uint32_t>(hdr, 36) != 0 || (flags & ~kFlagTextMp1) != 0)
        return false;
    InstanceRequest req;
    req.msg = get<std::uint32_t>(hdr, 8);
    req.mp2 = get<std::uint64_t>(hdr, 24);
    req.mp1IsText = (flags & kFlagTextMp1) != 0;
    if (kind == static_cast<std::uint16_t>(InstanceKind::Query)) {
        // A Query carries nothing but its kind; one encoded with, say, a nonzero msg is refused
        // here.
        if (flags != 0 || textLen != 0 || mp1 != 0 || req.msg != 0 || req.mp2 != 0)
            return false;
        req.kind = InstanceKind::Query;
    } else if (kind == static_cast<std::uint16_t>(InstanceKind::Send)) {
        req.kind = InstanceKind::Send;
        if (req.mp1IsText) {
            // The upper limit also bounds how many bytes parseInstanceFrame will wait for.
            if (textLen < 1 || textLen > kInstanceMaxText || mp1 != 0)
                return false;
        } else if (textLen != 0) {
            return false;
        }
        req.mp1 = mp1;
        req.textLen = textLen;
    } else {
        return false;
    }
    *out = req;
    return true;
}

bool checkInstanceText(const char *text, std::size_t len)
{
    if (!text || len < 1 || len > kInstanceMaxText || text[len - 1] != '\0')
        return false;
    // The last byte is left out of the search because it must be the NUL. "ab\0" with length 3
    // passes, "a\0\0" does not; length 1 is the empty string and passes.
    return std::memchr(text, '\0', len - 1) == nullptr;
}

// Meant to be called again as bytes gather: NeedMore asks for more, while a bad header is reported
// before its text has arrived.
InstanceFrame parseInstanceFrame(const unsigned char *bytes, std::size_t len, InstanceRequest *out)
{
    if (len < kInstanceHeaderSize)
        return InstanceFrame::NeedMore;
    InstanceRequest req;
    if (!parseInstanceHeader(bytes, &req))
        return InstanceFrame::Bad;
    const std::size_t whole = kInstanceHeaderSize + (req.mp1IsText ? req.textLen : 0);
    if (len < whole)
        return InstanceFrame::NeedMore;
    // Bytes past the frame make it Bad, so a sender cannot put two requests back to back in one
    // buffer.
    if (len > whole)
        return InstanceFrame::Bad;
    if (req.mp1IsText && !checkInstanceText(reinterpret_cast<const char *>(bytes) + kInstanceHeaderSize, req.textLen))
        return InstanceFrame::Bad;
    *out = req;
    return InstanceFrame::Whole;
}

bool instanceRequestAdmitted(const InstanceRequest &req, const InstanceRule *rules, std::size_t count)
{
    if (req.kind == InstanceKind::Query)
        return true;
    // One rule must match msg, mp1IsText and mp2 exactly; mp1 itself is not compared. With a count
    // of 0 no Send gets in.
    for (std::size_t i = 0; i < count; ++i)
        if (rules[i].msg == req.msg && rules[i].mp1IsText == req.mp1IsText && rules[i].mp2 == req.mp2)
            return true;
    return false;
}

std::vector<unsigned char> encodeInstanceReply(InstanceStatus status, std::uint64_t result, std::uint32_t pid)
{
    std::vector<unsigned char> out(kInstanceReplySize, 0);
    put(out, 0, kReplyMagic);
    put(out, 4, kVersion);
    put(out, 6, static_cast<std::uint16_t>(status));
    put(out, 8, result);
    put(out, 16, pid);
    return out;
}

bool parseInstanceReply(const unsigned char *rep, InstanceStatus *status, std::uint64_t *result, std::uint32_t *pid)
{
    if (get<std::uint32_t>(rep, 0) != kReplyMagic || get<std::uint16_t>(rep, 4) != kVersion ||
        get<std::uint32_t>(rep, 20) != 0)
        return false;
    std::uint16_t s = get<std::uint16_t>(rep, 6);
    // Checked before the cast, and relies on Refused staying the highest status: one added after
    // it would be rejected.
    if (s > static_cast<std::uint16_t>(InstanceStatus::Refused))
        return false;
    *status = static_cast<InstanceStatus>(s);
    *result = get<std::uint64_t>(rep, 8);
    *pid = get<std::uint32_t>(rep, 16);
    return true;
}

bool instancePeerAllowed(bool credentialsKnown, unsigned long peerUid, unsigned long ownUid)
{
    // Equality is the whole rule, so root gets no exception: peer 0 against own 1000 is refused.
    return credentialsKnown && peerUid == ownUid;
}

}  // namespace qxp
