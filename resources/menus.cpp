// Menu templates registered by number.
#include "menus.h"

namespace {

// Defined ahead of kMainPopup, whose "Controls" row needs both its address and its size.
const MENUITEMTEMPLATE kControls[] = {
    {MIS_TEXT, 0, ID_PLAY, "Play", nullptr, 0},
    {MIS_TEXT, 0, ID_STOP, "Stop", nullptr, 0},
    {MIS_TEXT, 0, ID_PREV, "Previous Song", nullptr, 0},
    {MIS_TEXT, 0, ID_NEXT, "Next Song", nullptr, 0},
};

// The submenu row takes its count from kControls, so an item added there needs no change here.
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

// Separators are rows too, so they count: this is 9.
const ULONG cMainPopup = sizeof kMainPopup / sizeof kMainPopup[0];

const MENUITEMTEMPLATE kQueuePopup[] = {
    {MIS_TEXT, 0, ID_PLAYNOW, "Play Now!", nullptr, 0},
    {MIS_TEXT, 0, ID_REMOVESONG, "Remove", nullptr, 0},
    {MIS_SEPARATOR, 0, 0, nullptr, nullptr, 0},
    {MIS_TEXT, 0, ID_APPENDSONG, "Append Song...", nullptr, 0},
    {MIS_TEXT, 0, ID_INSERTSONG, "Insert Song...", nullptr, 0},
    {MIS_SEPARATOR, 0, 0, nullptr, nullptr, 0},
    {MIS_TEXT, 0, ID_CREATELIST, "Create SongList...", nullptr, 0},
    {MIS_TEXT, 0, ID_REMOVEALL, "Remove All", nullptr, 0},
};

const ULONG cQueuePopup = sizeof kQueuePopup / sizeof kQueuePopup[0];

}  // namespace

// The window system gets pointers into constant arrays that last as long as the program. A new
// menu needs a call here and a branch in QueryMenu.
void RegisterMenus(void)
{
    WinRegisterMenu(IDM_MAINPOPUP, kMainPopup, cMainPopup);
    WinRegisterMenu(IDM_QUEUEPOPUP, kQueuePopup, cQueuePopup);
}

PCMENUITEMTEMPLATE QueryMenu(ULONG idMenu, ULONG *pcItems)
{
    // Starting from null and 0 makes an unknown number report both without a branch of its own.
    PCMENUITEMTEMPLATE pItems = nullptr;
    ULONG cItems = 0;
    if (idMenu == IDM_MAINPOPUP) {
        pItems = kMainPopup;
        cItems = cMainPopup;
    } else if (idMenu == IDM_QUEUEPOPUP) {
        pItems = kQueuePopup;
        cItems = cQueuePopup;
    }
    // A caller that wants only the items may pass null for the count.
    if (pcItems)
        *pcItems = cItems;
    return pItems;
}
