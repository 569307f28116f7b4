// Menu templates registered by number.
#include "menus.h"

namespace {

const MENUITEMTEMPLATE kControls[] = {
    {MIS_TEXT, 0, ID_PLAY, "Play", nullptr, 0},
    {MIS_TEXT, 0, ID_STOP, "Stop", nullptr, 0},
    {MIS_TEXT, 0, ID_PREV, "Previous Song", nullptr, 0},
    {MIS_TEXT, 0, ID_NEXT, "Next Song", nullptr, 0},
};

const MENUITEMTEMPLATE kMainPopup[] = {
    {MIS_TEXT, 0, ID_OPEN, "Open", nullptr, 0},
    {MIS_TEXT, 0, ID_MINIMIZE, "Minimize", nullptr, 0},
    {MIS_TEXT, 0, ID_SETTINGS, "Settings", nullptr, 0},
    {MIS_TEXT, 0, ID_MINIVIEW, "Mini View", nullptr, 0},
    {MIS_TEXT, 0, ID_DELETE, "Delete", nullptr, 0},
    {MIS_TEXT, 0, ID_QUEUEVIEW, "View Queue", nullptr, 0},
    {MIS_TEXT | MIS_SUBMENU, 0, ID_CONTROLS, "Controls", kControls, sizeof kControls / sizeof kControls[0]},
    {MIS_SEPARATOR, 0, 0, nullptr, nullptr, 0},
    {MIS_TEXT, 0, ID_CLOSE, "Close", nullptr, 0},
};

const ULONG cMainPopup = sizeof kMainPopup / sizeof kMainPopup[0];

}  // namespace

void RegisterMenus(void) { WinRegisterMenu(IDM_MAINPOPUP, kMainPopup, cMainPopup); }

PCMENUITEMTEMPLATE QueryMenu(ULONG idMenu, ULONG *pcItems)
{
    const BOOL fKnown = idMenu == IDM_MAINPOPUP;
    if (pcItems)
        *pcItems = fKnown ? cMainPopup : 0;
    return fKnown ? kMainPopup : nullptr;
}
