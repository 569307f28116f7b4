// The program's dialog templates: frames and their controls in dialog units.
#include "templates.h"

#include "pm.h"

namespace {

const ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_BITMAP | BS_NOPOINTERFOCUS;
const ULONG kMainFrame = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;

// Tab order; the two templates differ only in the buttons' places and sizes.
const DLGTITEM kMain100[] = {
    {WC_BUTTON, 101, "#9001", 143, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, 113, "#9000", 127, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, 104, "#9008", 111, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, 250, "#9009", 95, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, 718, "#8000", 79, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, 717, "#9010", 63, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, 114, "#9007", 41, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, 110, "#9004", 28, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, 115, "#9002", 15, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, 111, "#9006", 2, 1, 14, 11, kButton, nullptr},
};

const DLGTITEM kMain108[] = {
    {WC_BUTTON, 101, "#9001", 190, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, 113, "#9000", 170, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, 104, "#9008", 150, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, 250, "#9009", 130, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, 718, "#8000", 110, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, 717, "#9010", 90, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, 114, "#9007", 53, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, 110, "#9004", 36, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, 115, "#9002", 19, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, 111, "#9006", 2, 1, 18, 13, kButton, nullptr},
};

const DLGTITEM kBubble[] = {
    {WC_STATIC, IDC_BUBBLETEXT, "", 0, 1, 213, 8, WS_VISIBLE | WS_GROUP | SS_TEXT | DT_VCENTER, "8.Helv"},
};

const DLGTEMPLATE kTemplates[] = {
    {100, 92, 44, 360, 122, kMainFrame, FCF_TASKLIST, nullptr, nullptr, 850, 10, kMain100},
    {100, 92, 44, 360, 122, kMainFrame, FCF_TASKLIST, nullptr, nullptr, 850, 10, kMain108},
    {951, 15, 6, 213, 10, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER, 0, nullptr, nullptr, 850, 1, kBubble},
};
const ULONG kIds[] = {IDD_MAINWND, IDD_MAINWND_SMALL, IDD_BUBBLE};

}  // namespace

void RegisterTemplates(void)
{
    for (unsigned i = 0; i < sizeof kIds / sizeof kIds[0]; ++i)
        WinRegisterDlgTemplate(kIds[i], &kTemplates[i]);
}
