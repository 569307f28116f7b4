// Messages to a dialog's items.
#include "pm.h"

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND hwndItem = WinWindowFromID(hwndDlg, idItem);
    return hwndItem ? WinSendMsg(hwndItem, msg, mp1, mp2) : MRVOID;
}
