// The program's dialog templates: frames and their controls in dialog units.
#include "templates.h"

namespace {

const ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_BITMAP | BS_NOPOINTERFOCUS;
const ULONG kMainFrame = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;

// Tab order; the two templates differ only in the buttons' places and sizes.
const DLGTITEM kMainItems[] = {
    {WC_BUTTON, ID_CLOSE, BMP_FACE_TEXT(BMP_CLOSE), 143, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, ID_OPEN, BMP_FACE_TEXT(BMP_OPEN), 127, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, ID_SETTINGS, BMP_FACE_TEXT(BMP_SETTINGS), 111, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, ID_QUEUEVIEW, BMP_FACE_TEXT(BMP_QUEUEVIEW), 95, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, ID_MODINFO, BMP_FACE_TEXT(BMP_MODINFO), 79, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, ID_MIXER, BMP_FACE_TEXT(BMP_MIXER), 63, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, ID_NEXT, BMP_FACE_TEXT(BMP_NEXT), 41, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, ID_STOP, BMP_FACE_TEXT(BMP_STOP), 28, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, ID_PLAY, BMP_FACE_TEXT(BMP_PLAY), 15, 1, 14, 11, kButton, nullptr},
    {WC_BUTTON, ID_PREV, BMP_FACE_TEXT(BMP_PREV), 2, 1, 14, 11, kButton, nullptr},
};

const DLGTITEM kMainSmallItems[] = {
    {WC_BUTTON, ID_CLOSE, BMP_FACE_TEXT(BMP_CLOSE), 190, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, ID_OPEN, BMP_FACE_TEXT(BMP_OPEN), 170, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, ID_SETTINGS, BMP_FACE_TEXT(BMP_SETTINGS), 150, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, ID_QUEUEVIEW, BMP_FACE_TEXT(BMP_QUEUEVIEW), 130, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, ID_MODINFO, BMP_FACE_TEXT(BMP_MODINFO), 110, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, ID_MIXER, BMP_FACE_TEXT(BMP_MIXER), 90, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, ID_NEXT, BMP_FACE_TEXT(BMP_NEXT), 53, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, ID_STOP, BMP_FACE_TEXT(BMP_STOP), 36, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, ID_PLAY, BMP_FACE_TEXT(BMP_PLAY), 19, 1, 18, 13, kButton, nullptr},
    {WC_BUTTON, ID_PREV, BMP_FACE_TEXT(BMP_PREV), 2, 1, 18, 13, kButton, nullptr},
};

const DLGTITEM kBubble[] = {
    {WC_STATIC, IDC_BUBBLETEXT, "", 0, 1, 213, 8, WS_VISIBLE | WS_GROUP | SS_TEXT | DT_VCENTER, "8.Helv"},
};

const DLGTITEM kModInfo[] = {
    {WC_NOTEBOOK, IDC_MODINFO_BOOK, nullptr, 0, 0, 188, 140, 0x80038C84u, "8.Helv"},
};

const DLGTITEM kModInfoPage[] = {
    {WC_LISTBOX, IDC_MODINFO_LIST, nullptr, 1, 1, 165, 101, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, "10.System VIO",
     0xCCCCCC},
};

const DLGTEMPLATE kTemplates[] = {
    // Both main window templates give their frame the id of the full one.
    {IDD_MAINWND, 92, 44, 360, 122, kMainFrame, FCF_TASKLIST, nullptr, nullptr, 850, 10, kMainItems},
    {IDD_MAINWND, 92, 44, 360, 122, kMainFrame, FCF_TASKLIST, nullptr, nullptr, 850, 10, kMainSmallItems},
    {IDD_BUBBLE, 15, 6, 213, 10, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER, 0, nullptr, nullptr, 850, 1, kBubble},
    {IDD_MODINFO, 12, 6, 188, 140, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON, "Module Infomation", nullptr, 850, 1, kModInfo},
    {IDD_MODINFO_PAGE, 10, 4, 110, 93, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS, 0, nullptr, nullptr, 850, 1,
     kModInfoPage},
};
const ULONG kIds[] = {IDD_MAINWND, IDD_MAINWND_SMALL, IDD_BUBBLE, IDD_MODINFO, IDD_MODINFO_PAGE};
const ULONG cTemplates = sizeof kIds / sizeof kIds[0];
static_assert(sizeof kTemplates / sizeof kTemplates[0] == cTemplates);

}  // namespace

void RegisterTemplates(void)
{
    for (ULONG i = 0; i < cTemplates; ++i)
        WinRegisterDlgTemplate(kIds[i], &kTemplates[i]);
}

const DLGTEMPLATE *QueryTemplate(ULONG idDlg)
{
    for (ULONG i = 0; i < cTemplates; ++i)
        if (kIds[i] == idDlg)
            return &kTemplates[i];
    return nullptr;
}
