// The drop-name builder: QueueDroppedFiles over a drag information whose
// folder and file names come from the input, with the drag calls answering as
// the window system's do (a name cut to the buffer ends on a whole UTF-8
// character). A queued name is the folder and the file name whole; a name
// that fits with a character's room to spare and holds no zero byte (a dropped URL can carry
// one: file:///tmp/a%00b) is queued.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "queue.h"
#include "storedname.h"

GENOPTIONS GenOptions;
void QueueDroppedFiles(HWND hwndMain, PDRAGINFO pInfo);

namespace {

// The buffer QueueDroppedFiles composes a name in.
constexpr std::size_t kNameBuffer = 1 + 4096 + 256;

std::vector<std::string> gStrings;  // HSTR n is gStrings[n - 1]
std::vector<std::string> gQueued;
PDRAGINFO gInfo;
bool gFreed;

// The names come from the toolkit's strings, so they are UTF-8: each lead
// byte with its continuation bytes, none astray.
bool isUtf8(const std::string &s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80             ? 1
                              : (c & 0xE0) == 0xC0 ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

}  // namespace

BOOL DrgAccessDraginfo(PDRAGINFO pdinfo) { return pdinfo == gInfo && !gFreed; }

ULONG DrgQueryDragitemCount(PDRAGINFO pdinfo) { return DrgAccessDraginfo(pdinfo) ? pdinfo->cditem : 0; }

PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i)
{
    if (!DrgAccessDraginfo(pdinfo) || i >= pdinfo->cditem)
        return nullptr;
    return reinterpret_cast<PDRAGITEM>(pdinfo + 1) + i;
}

ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer)
{
    if (!pBuffer || cbBuffer == 0)
        return 0;
    pBuffer[0] = '\0';
    if (hstr == 0 || hstr > gStrings.size())
        return 0;
    const std::string &s = gStrings[hstr - 1];
    std::size_t n = std::min<std::size_t>(s.size(), cbBuffer - 1);
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0u) == 0x80u)
        --n;
    std::memcpy(pBuffer, s.data(), n);
    pBuffer[n] = '\0';
    return static_cast<ULONG>(n);
}

BOOL DrgFreeDraginfo(PDRAGINFO pdinfo)
{
    if (!DrgAccessDraginfo(pdinfo))
        return FALSE;
    gFreed = true;
    return TRUE;
}

MRESULT WinSendMsg(HWND, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WMU_QUEUECMD || LONGFROMMP(mp2) != QC_ADDFILE)
        std::abort();
    gQueued.emplace_back(static_cast<const char *>(mp1));
    return nullptr;
}

// The input: a byte for NewAction, then items, each a folder and a file name
// of a 16-bit length (little-endian) and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    GenOptions.NewAction = data[0] % 3;
    gStrings.clear();
    std::size_t at = 1;
    auto take = [&](std::string &out) {
        if (size - at < 2)
            return false;
        std::size_t len = data[at] | data[at + 1] << 8;
        at += 2;
        len = std::min(len, size - at);
        out.assign(reinterpret_cast<const char *>(data + at), len);
        at += len;
        return true;
    };
    std::string container, source;
    while (gStrings.size() < 2 * 64 && take(container) && take(source)) {
        if (!isUtf8(container) || !isUtf8(source))
            return 0;
        gStrings.push_back(container);
        gStrings.push_back(source);
    }
    const std::size_t items = gStrings.size() / 2;
    std::vector<unsigned char> block(sizeof(DRAGINFO) + items * sizeof(DRAGITEM));
    gInfo = reinterpret_cast<PDRAGINFO>(block.data());
    gInfo->cbDraginfo = static_cast<ULONG>(block.size());
    gInfo->cbDragitem = sizeof(DRAGITEM);
    gInfo->cditem = static_cast<USHORT>(items);
    auto *item = reinterpret_cast<PDRAGITEM>(gInfo + 1);
    for (std::size_t i = 0; i < items; ++i) {
        item[i].hstrContainerName = 2 * i + 1;
        item[i].hstrSourceName = 2 * i + 2;
    }
    gFreed = false;
    gQueued.clear();
    QueueDroppedFiles(1, gInfo);
    if (!gFreed)
        std::abort();
    // Exactly the names that fit are queued, whole and in drag order.
    std::vector<std::string> expected;
    const std::size_t asked = GenOptions.NewAction == 0 ? std::min<std::size_t>(items, 1) : items;
    for (std::size_t i = 0; i < asked; ++i) {
        const std::string whole = StoredName(gStrings[2 * i] + gStrings[2 * i + 1]);
        if (!gStrings[2 * i + 1].empty() && whole.find('\0') == std::string::npos && whole.size() + 5 <= kNameBuffer)
            expected.push_back(whole);
    }
    if (gQueued != expected)
        std::abort();
    return 0;
}
