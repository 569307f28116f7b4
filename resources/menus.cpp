// Menu templates registered by number.
#include "menus.h"

#include "pm.h"

namespace {

const MENUITEMTEMPLATE kControls[] = {
    {MIS_TEXT, 0, 115, "Play", nullptr, 0},
    {MIS_TEXT, 0, 110, "Stop", nullptr, 0},
    {MIS_TEXT, 0, 111, "Previous Song", nullptr, 0},
    {MIS_TEXT, 0, 114, "Next Song", nullptr, 0},
};

const MENUITEMTEMPLATE kMainPopup[] = {
    {MIS_TEXT, 0, 113, "Open", nullptr, 0},
    {MIS_TEXT, 0, 310, "Minimize", nullptr, 0},
    {MIS_TEXT, 0, 104, "Settings", nullptr, 0},
    {MIS_TEXT, 0, 213, "Mini View", nullptr, 0},
    {MIS_TEXT, 0, 112, "Delete", nullptr, 0},
    {MIS_TEXT, 0, 250, "View Queue", nullptr, 0},
    {MIS_TEXT | MIS_SUBMENU, 0, 100, "Controls", kControls, sizeof kControls / sizeof kControls[0]},
    {MIS_SEPARATOR, 0, 0, nullptr, nullptr, 0},
    {MIS_TEXT, 0, 101, "Close", nullptr, 0},
};

}  // namespace

void RegisterMenus(void)
{
    WinRegisterMenu(IDM_MAINPOPUP, kMainPopup, sizeof kMainPopup / sizeof kMainPopup[0]);
}
