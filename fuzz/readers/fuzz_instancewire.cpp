// The hand-off frame reader: a header and the text behind it, read as the
// first copy's server reads them from a socket, and a reply as a second copy
// reads it. Whatever is accepted is exactly what the encoder makes of it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size >= qxp::kInstanceReplySize) {
        qxp::InstanceStatus status;
        std::uint64_t result;
        std::uint32_t pid;
        if (qxp::parseInstanceReply(data, &status, &result, &pid)) {
            const auto again = qxp::encodeInstanceReply(status, result, pid);
            if (std::memcmp(again.data(), data, again.size()) != 0)
                std::abort();
        }
    }
    if (size < qxp::kInstanceHeaderSize)
        return 0;
    qxp::InstanceRequest req;
    if (!qxp::parseInstanceHeader(data, &req))
        return 0;
    if (req.mp1IsText && (req.textLen < 1 || req.textLen > qxp::kInstanceMaxText))
        std::abort();
    // The server allocates and reads textLen bytes: only what the header
    // promises, never more than one message holds.
    const char *text = reinterpret_cast<const char *>(data + qxp::kInstanceHeaderSize);
    const std::size_t have = size - qxp::kInstanceHeaderSize;
    if (req.mp1IsText && have >= req.textLen) {
        if (qxp::checkInstanceText(text, req.textLen) &&
            (text[req.textLen - 1] != '\0' || std::strlen(text) != req.textLen - 1))
            std::abort();
    }
    const auto again = qxp::encodeInstanceRequest(req, req.mp1IsText && have >= req.textLen ? text : nullptr);
    if (again.size() != qxp::kInstanceHeaderSize + (req.mp1IsText ? req.textLen : 0) ||
        std::memcmp(again.data(), data, qxp::kInstanceHeaderSize) != 0)
        std::abort();
    return 0;
}
