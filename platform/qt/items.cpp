// The list controls' texts.
#include "items.h"

#include "lasterror.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace qxp {

// Creates the window's entry, or empties one left under the same handle. insert refuses a window
// without an entry, so this has to come first.
void ItemTexts::open(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(lock_);
    items_[hwnd].clear();
}

void ItemTexts::close(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(lock_);
    items_.erase(hwnd);
}

// Returns the index the text ended up at. A null text is stored as an empty string.
LONG ItemTexts::insert(HWND hwnd, LONG where, PCSZ text)
{
    const std::string s(text ? text : "");
    std::lock_guard<std::mutex> guard(lock_);
    auto it = items_.find(hwnd);
    if (it == items_.end())
        return LIT_ERROR;
    std::vector<std::string> &items = it->second;
    LONG index = 0;
    if (where == LIT_END) {
        index = static_cast<LONG>(items.size());
    } else if (where == LIT_SORTASCENDING) {
        // Assumes the list is already in this order. An equal text goes after those present: "b"
        // into a, b, b, c gets index 3. The comparison is by bytes, so case matters.
        index = static_cast<LONG>(std::upper_bound(items.begin(), items.end(), s) - items.begin());
    } else if (where == LIT_SORTDESCENDING) {
        index = static_cast<LONG>(std::upper_bound(items.begin(), items.end(), s, std::greater<std::string>()) -
                                  items.begin());
    } else if (where >= 0 && static_cast<std::size_t>(where) <= items.size()) {
        // An index equal to the size is allowed and appends.
        index = where;
    } else {
        setLastError(PMERR_INVALID_PARAMETERS_WIN);
        return LIT_ERROR;
    }
    items.insert(items.begin() + index, s);
    return index;
}

// Unlike close, this keeps the entry, so texts can be inserted again without another open.
void ItemTexts::clear(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = items_.find(hwnd);
    if (it != items_.end())
        it->second.clear();
}

// Returns the number of texts left. An index out of range removes nothing and returns the
// unchanged count, so gone is what tells the two apart.
ULONG ItemTexts::erase(HWND hwnd, LONG index, bool *gone)
{
    *gone = false;
    std::lock_guard<std::mutex> guard(lock_);
    auto it = items_.find(hwnd);
    if (it == items_.end())
        return 0;
    if (index >= 0 && static_cast<std::size_t>(index) < it->second.size()) {
        it->second.erase(it->second.begin() + index);
        *gone = true;
    }
    return static_cast<ULONG>(it->second.size());
}

// Returns a copy, which the caller can walk without the lock.
std::vector<std::string> ItemTexts::all(HWND hwnd) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = items_.find(hwnd);
    return it == items_.end() ? std::vector<std::string>() : it->second;
}

// False means the message is not one of the three handled here, and *result is left unset.
bool ItemTexts::answer(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *result) const
{
    if (msg != LM_QUERYITEMCOUNT && msg != LM_QUERYITEMTEXT && msg != LM_QUERYITEMTEXTLENGTH)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    auto it = items_.find(hwnd);
    if (msg == LM_QUERYITEMCOUNT) {
        *result = MRFROMLONG(it == items_.end() ? 0u : static_cast<ULONG>(it->second.size()));
        return true;
    }
    // The cast makes the index signed, so 0xFFFF becomes -1 and is refused.
    const LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
    // Points into the stored vector, so it is valid only while the guard is held.
    const std::string *s = it != items_.end() && index >= 0 && static_cast<std::size_t>(index) < it->second.size()
                               ? &it->second[static_cast<std::size_t>(index)]
                               : nullptr;
    if (msg == LM_QUERYITEMTEXTLENGTH) {
        *result = MRFROMLONG(s ? static_cast<ULONG>(s->size()) : static_cast<ULONG>(LIT_ERROR));
        return true;
    }
    // mp1 (index, buffer size), mp2 the buffer: at most size - 1 bytes and a zero.
    const LONG cchMax = SHORT2FROMMP(mp1);
    PSZ buffer = static_cast<PSZ>(PVOIDFROMMP(mp2));
    *result = MRFROMLONG(0);
    if (!buffer || cchMax <= 0)
        return true;
    // A buffer of 5 and the text "Hello" give n = 4: "Hell" and the zero. An unknown index gives n
    // = 0 and an empty string, just as an empty item does; the length query tells them apart.
    const std::size_t n = s ? std::min(s->size(), static_cast<std::size_t>(cchMax - 1)) : 0;
    if (n)
        std::memcpy(buffer, s->data(), n);
    buffer[n] = 0;
    *result = MRFROMLONG(static_cast<ULONG>(n));
    return true;
}

}  // namespace qxp
