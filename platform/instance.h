// Single-instance rendezvous between copies of the program: remote window
// handles, the wire format of a message sent to another copy, and the checks
// the first copy applies to whoever connects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pm.h"

namespace qxp {

// Remote window handles (a window of another copy) are handed out by
// DosGetNamedSharedMem; WinSendMsg and WinQueryWindowProcess reach these two.

// Sends msg to the other copy's window and waits (up to 10 s) for its result.
// When mp1 points into a giveable block of this process, the text there (up to
// its zero byte) crosses and the receiver gets a pointer to its own copy;
// otherwise mp1 crosses as a number. 0 on any failure.
MRESULT remoteSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The other copy's process id; FALSE when the handle is unknown or the copy
// cannot be reached.
BOOL remoteWindowProcess(HWND hwnd, PID *ppid, TID *ptid);

// How the first copy's server thread hands a received message to the
// published window. The default (null) is WinSendMsg from that thread, which
// waits until the window's thread has handled it. Set before the named block
// is allocated; tests that run without windows use it.
typedef MRESULT (*PFNINSTANCEDELIVER)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void setInstanceDelivery(PFNINSTANCEDELIVER pfn);

// Limits of one message.
constexpr std::size_t kInstanceMaxMessage = 8192;
constexpr std::size_t kInstanceHeaderSize = 40;
constexpr std::size_t kInstanceMaxText = kInstanceMaxMessage - kInstanceHeaderSize;

enum class InstanceKind : std::uint16_t { Query = 1, Send = 2 };

// One request as it crosses: a query (is the window published, who are you)
// or a message with mp1 either a number or a text of textLen bytes that ends
// in its only zero byte.
struct InstanceRequest {
    InstanceKind kind = InstanceKind::Query;
    std::uint32_t msg = 0;
    bool mp1IsText = false;
    std::uint64_t mp1 = 0;
    std::uint64_t mp2 = 0;
    std::uint32_t textLen = 0;
};

std::vector<unsigned char> encodeInstanceRequest(const InstanceRequest &req, const char *text);
// Checks the fixed-size header; FALSE for a bad magic, version, kind, flags or
// a text length out of bounds.
bool parseInstanceHeader(const unsigned char *hdr, InstanceRequest *out);
// The text must end in a zero byte and hold no other one.
bool checkInstanceText(const char *text, std::size_t len);

// One request read from its first len bytes: Whole when they hold exactly one
// well-formed request (its text, if any, at bytes + kInstanceHeaderSize),
// NeedMore when they are a proper beginning of one, Bad otherwise, bytes past
// the request's end included. *out is set only for Whole.
enum class InstanceFrame { NeedMore, Bad, Whole };
InstanceFrame parseInstanceFrame(const unsigned char *bytes, std::size_t len, InstanceRequest *out);

// A message the first copy takes from another copy: msg with mp1 a text (or
// a number) and mp2 as given. A request that no rule admits is refused and
// reaches no window.
struct InstanceRule {
    std::uint32_t msg = 0;
    bool mp1IsText = true;
    std::uint64_t mp2 = 0;
};
bool instanceRequestAdmitted(const InstanceRequest &req, const InstanceRule *rules, std::size_t count);
// Adds a rule for this process's rendezvous; before the named block is
// allocated. Without any rule, only queries are answered.
void acceptInstanceMessage(const InstanceRule &rule);
// Forgets every rule (tests).
void clearInstanceRules();

enum class InstanceStatus : std::uint16_t { Done = 0, NotReady = 1, Refused = 2 };
constexpr std::size_t kInstanceReplySize = 24;
std::vector<unsigned char> encodeInstanceReply(InstanceStatus status, std::uint64_t result, std::uint32_t pid);
bool parseInstanceReply(const unsigned char *rep, InstanceStatus *status, std::uint64_t *result, std::uint32_t *pid);

// The first copy talks only to processes of its own user: a peer whose
// credentials could not be read is refused too.
bool instancePeerAllowed(bool credentialsKnown, unsigned long peerUid, unsigned long ownUid);

}  // namespace qxp
