// A stand-in for the platform's message box that records each box and answers OK.
#include "msgboxdouble.h"

namespace qxtest {
std::vector<Box> boxes;
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle)
{
    qxtest::boxes.push_back({hwndParent, hwndOwner, pszText != nullptr ? pszText : "",
                             pszCaption != nullptr ? pszCaption : "", idWindow, flStyle});
    return MBID_OK;
}
