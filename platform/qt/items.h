// The texts of the list controls (list boxes, drop-down lists), kept per
// window as the program gave them, so that queries return its bytes; the
// widgets show them as the platform reads text.
#pragma once

#include "pm.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qxp {

class ItemTexts {
public:
    void open(HWND hwnd);   // the window was made: an empty list
    void close(HWND hwnd);  // the window goes
    // LM_INSERTITEM's place (an index or LIT_END, LIT_SORTASCENDING,
    // LIT_SORTDESCENDING): the index the text went to, or LIT_ERROR.
    LONG insert(HWND hwnd, LONG where, PCSZ text);
    void clear(HWND hwnd);
    // Removes item index (*gone tells whether there was one); returns the
    // number of items left.
    ULONG erase(HWND hwnd, LONG index, bool *gone);
    std::vector<std::string> all(HWND hwnd) const;
    // Answers LM_QUERYITEMCOUNT, LM_QUERYITEMTEXT and LM_QUERYITEMTEXTLENGTH;
    // false for any other message.
    bool answer(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *result) const;

private:
    mutable std::mutex lock_;
    std::map<HWND, std::vector<std::string>> items_;
};

}  // namespace qxp
