// The program's dialog templates: frames and their controls in dialog units.
#include "templates.h"

namespace {

// With BS_BITMAP the text names a picture instead of a caption: BMP_FACE_TEXT(BMP_CLOSE) becomes
// "#9001". BS_NOPOINTERFOCUS keeps a mouse click from moving the keyboard focus to the button,
// while WS_TABSTOP still lets Tab reach it.
const ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_BITMAP | BS_NOPOINTERFOCUS;
// Shared by both main window templates, so that their frames cannot drift apart.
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

// Same ids in the same order as kMainItems, so Tab moves alike in both. The four playback buttons
// stand 17 units apart but are 18 wide, so neighbours share one unit of edge: the previous button
// covers 2 to 20 and play starts at 19. The other six stand 20 apart, which leaves gaps of 2.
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

// The text starts empty and spans the full 213 units of the frame's width, so a change of width
// has to be made in both places.
const DLGTITEM kBubble[] = {
    {WC_STATIC, IDC_BUBBLETEXT, "", 0, 1, 213, 8, WS_VISIBLE | WS_GROUP | SS_TEXT | DT_VCENTER, "8.Helv"},
};

// The notebook fills its frame exactly, 188 by 140, so the sizes here and in the IDD_MODINFO row
// of kTemplates must change together.
const DLGTITEM kModInfo[] = {
    {WC_NOTEBOOK, IDC_MODINFO_BOOK, nullptr, 0, 0, 188, 140, 0x80038C84u, "8.Helv"},
};

// The font is fixed-pitch, so text padded with blanks lines up in columns. LS_HORZSCROLL gives
// lines wider than the box a horizontal scroll bar.
const DLGTITEM kModInfoPage[] = {
    {WC_LISTBOX, IDC_MODINFO_LIST, nullptr, 1, 1, 165, 101, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, "10.System VIO",
     0xCCCCCC},
};

// --- The settings notebook and its pages.
const ULONG kTab = WS_VISIBLE | WS_TABSTOP | WS_GROUP;
// Labels have no WS_TABSTOP, so Tab passes over them. Rows of kAbout add DT_CENTER to centre their
// text; this works because DT_LEFT has no bit of its own in Presentation Manager.
const ULONG kText = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;
// No WS_GROUP here: a row adds it where the box must also end the group of controls before it, as
// "Look & Feel" does after the three radio buttons.
const ULONG kGroup = WS_VISIBLE | SS_GROUPBOX;
// An auto check box flips its own mark when clicked, so the page's code only has to set the first
// state and read the current one. Through kTab each box is also a group by itself, and the arrow
// keys do not move between boxes.
const ULONG kCheck = kTab | BS_AUTOCHECKBOX;
// ES_AUTOSCROLL lets the user type past the visible width, which long program paths need.
const ULONG kEntry = kTab | ES_LEFT | ES_AUTOSCROLL | ES_MARGIN;
// SPBS_READONLY means values can be spun through but not typed, so the field holds only what the
// page's code offers. Rows with numbers add SPBS_NUMERICONLY; the buffer size leaves it out
// because its choices are texts.
const ULONG kSpin = kTab | SPBS_MASTER | SPBS_READONLY | SPBS_JUSTRIGHT;
// The user can only pick from the list, not type. A drop-down's height covers the opened list as
// well as the closed field at its top.
const ULONG kDropDown = kTab | CBS_DROPDOWNLIST;
// WS_GROUP is left to the rows, so that buttons can share a group: in kTaskList "Select" starts
// one and "Cancel" stays in it, and the arrow keys move between the two.
const ULONG kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Coordinates count from the bottom left, so the OK button lies below the notebook: it takes 0 to
// 12, and the book starts at 13 and ends at 13 + 195 = 208, the frame's height. The pages are
// templates of their own. BS_DEFAULT makes Enter press OK.
const DLGTITEM kSettings[] = {
    {WC_NOTEBOOK, IDC_SETTINGS_BOOK, nullptr, 0, 13, 239, 195,
     kTab | BKS_TABBEDDIALOG | BKS_SPIRALBIND | BKS_TABTEXTCENTER | BKS_MAJORTABBOTTOM | BKS_BACKPAGESTR, nullptr},
    {WC_BUTTON, IDC_SETTINGS_OK, "OK", 0, 0, 40, 12, kPush | WS_GROUP | BS_DEFAULT, nullptr},
};

// Each control follows its label, which names it for screen readers; group
// boxes come before what they frame. The General page spreads over the whole
// page, and two check boxes of the Player page reach further right, so that
// their texts show whole in the platform's fonts.
const DLGTITEM kGenSetup[] = {
    {WC_STATIC, IDC_GEN_GROUP, "General Quavix Settings", 0, 0, 222, 149, SS_GROUPBOX, "8.Helv"},
    {WC_STATIC, IDC_GEN_MIXERGROUP, "External Mixer", 5, 98, 217, 45, kGroup, "8.Helv"},
    {WC_STATIC, IDC_GEN_MIXERLABEL, "Mixer Executable", 9, 130, 160, 6, kText, "8.Helv"},
    {WC_ENTRYFIELD, IDC_GEN_MIXER, nullptr, 10, 120, 163, 8, kEntry, "8.Helv"},
    {WC_BUTTON, IDC_GEN_FIND, "Find", 180, 117, 32, 13, kPush | WS_GROUP, "8.Helv"},
    {WC_STATIC, IDC_GEN_TASKLABEL, "Mixer Window List Entry ", 9, 112, 120, 6, kText, "8.Helv"},
    {WC_ENTRYFIELD, IDC_GEN_TASK, nullptr, 10, 102, 163, 8, kEntry, "8.Helv"},
    {WC_BUTTON, IDC_GEN_TASKS, "Tasks", 180, 100, 32, 13, kPush | WS_GROUP, "8.Helv"},
    {WC_STATIC, IDC_GEN_QUEUEGROUP, "Song Queuing Options", 5, 50, 104, 47, kGroup, "8.Helv"},
    {WC_BUTTON, IDC_GEN_NOQUEUE, "No Queuing", 11, 77, 92, 10, kTab | BS_AUTORADIOBUTTON, "8.Helv"},
    {WC_BUTTON, IDC_GEN_APPEND, "Append to Queue", 11, 67, 92, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, "8.Helv"},
    {WC_BUTTON, IDC_GEN_INSERT, "Insert into Queue", 11, 56, 92, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, "8.Helv"},
    {WC_STATIC, IDC_GEN_LOOKGROUP, "Look & Feel", 113, 50, 109, 47, kGroup | WS_GROUP, "8.Helv"},
    {WC_BUTTON, IDC_GEN_BACKGROUND, "Bitmaped Background", 119, 78, 98, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_GEN_MINIVIEW, "MiniView", 119, 67, 98, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_GEN_SCROLL, "Scrolling Text", 119, 57, 98, 10, kCheck, "8.Helv"},
    {WC_STATIC, IDC_GEN_BEHAVIOURGROUP, "Behaviour", 5, 2, 217, 47, kGroup, "8.Helv"},
    {WC_BUTTON, IDC_GEN_AUTOPLAY, "Auto Play", 12, 27, 58, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_GEN_CONFIRMDEL, "Confirm on Delete", 12, 17, 78, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_GEN_MINIMIZED, "Start Minimized", 12, 7, 73, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_GEN_LOOP, "Loop Queue", 119, 27, 98, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_GEN_RANDOM, "Randomize Queue", 119, 16, 98, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_GEN_AUTOCLEAR, "Auto Clear Queue", 119, 6, 98, 10, kCheck, "8.Helv"},
};

// Some rectangles overlap because a drop-down's includes its opened list. The driver list spans 8
// to 38 from the bottom, and its closed field sits at the top, just under the label at 38; the
// buffer size's label and spin button lie in the space that the list covers only while open. The
// device list spans 7 to 30 and covers the "Share Audio Device" box at 8 in the same way. Moving
// or shrinking a drop-down therefore changes how much of its list can show.
const DLGTITEM kPlayerSetup[] = {
    {WC_STATIC, IDC_PLAY_QUALITYGROUP, "Sound Quality", 6, 58, 99, 80, kGroup, "8.Helv"},
    {WC_BUTTON, IDC_PLAY_8BIT, "Force 8-Bit", 15, 119, 85, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_PLAY_HQMIXER, "High Quality Mixer", 15, 110, 86, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_PLAY_INTERP, "Interpolation Filter *", 15, 100, 87, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_PLAY_MONO, "Mono Playback", 15, 90, 87, 10, kCheck, "8.Helv"},
    {WC_STATIC, IDC_PLAY_FREQGROUP, "Ferquency", 12, 66, 88, 23, kGroup, "8.Helv"},
    {WC_SPINBUTTON, IDC_PLAY_FREQ, nullptr, 35, 71, 44, 12, kSpin | SPBS_NUMERICONLY, "8.Helv"},
    {WC_STATIC, IDC_PLAY_OPTIONSGROUP, "PlayBack Options", 112, 58, 99, 80, kGroup, "8.Helv"},
    {WC_BUTTON, IDC_PLAY_SURROUND, "Surround Sound *", 121, 121, 87, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_PLAY_REVERSE, "Reverse Stereo *", 121, 111, 87, 10, kCheck, "8.Helv"},
    {WC_BUTTON, IDC_PLAY_NOLOOPS, "Disable Internal Loops", 116, 101, 94, 10, kCheck, "8.Helv"},
    {WC_STATIC, IDC_PLAY_PANGROUP, "Panning Seperation *", 117, 81, 90, 20, kGroup, "8.Helv"},
    {WC_SPINBUTTON, IDC_PLAY_PANSEP, nullptr, 139, 84, 44, 12, kSpin | SPBS_NUMERICONLY, "8.Helv"},
    {WC_STATIC, IDC_PLAY_REVERBGROUP, "Reverb Effect *", 117, 61, 90, 20, kGroup, "8.Helv"},
    {WC_SPINBUTTON, IDC_PLAY_REVERB, nullptr, 139, 64, 44, 12, kSpin | SPBS_NUMERICONLY, "8.Helv"},
    {WC_STATIC, IDC_PLAY_DRIVERGROUP, "OS/2 & Driver Options", 5, 4, 207, 51, kGroup, "8.Helv"},
    {WC_STATIC, IDC_PLAY_DRIVERLABEL, "Driver", 9, 38, 67, 8, kText, "8.Helv"},
    {WC_COMBOBOX, IDC_PLAY_DRIVER, nullptr, 9, 8, 66, 30, kDropDown, "8.Helv"},
    {WC_STATIC, IDC_PLAY_BUFFERLABEL, "Buffer Size", 9, 19, 48, 8, kText, "8.Helv"},
    {WC_SPINBUTTON, IDC_PLAY_BUFFER, nullptr, 9, 11, 67, 12, kSpin, "8.Helv"},
    {WC_BUTTON, IDC_PLAY_TIMECRITICAL, "Time-Critical Priority", 111, 39, 99, 10, kCheck, "8.Helv"},
    {WC_STATIC, IDC_PLAY_DEVICEGROUP, "Audio Device", 106, 7, 102, 33, kGroup, "8.Helv"},
    {WC_COMBOBOX, IDC_PLAY_DEVICE, nullptr, 111, 7, 91, 23, kDropDown, "8.Helv"},
    {WC_BUTTON, IDC_PLAY_SHARE, "Share Audio Device", 111, 8, 96, 10, kCheck, "8.Helv"},
};

// The version text and the empty engine line are only placeholders: fnAbout fills both at
// WM_INITDLG, finding them by id. The speakers' control ids equal their bitmap numbers, 807 and
// 808, but the picture is chosen by the text, "#807" or "#808", not by the id.
const DLGTITEM kAbout[] = {
    {WC_STATIC, IDC_ABOUT_NAME, "Quavix", 40, 124, 138, 16, kText | DT_CENTER | WS_GROUP, "20.Helv", -1, 0xC81E1E},
    {WC_STATIC, IDC_ABOUT_SPEAKERRIGHT, BMP_FACE_TEXT(BMP_SPEAKER_RIGHT), 21, 125, 20, 16, WS_VISIBLE | SS_BITMAP,
     nullptr},
    {WC_STATIC, IDC_ABOUT_SPEAKERLEFT, BMP_FACE_TEXT(BMP_SPEAKER_LEFT), 180, 125, 20, 16, WS_VISIBLE | SS_BITMAP,
     nullptr},
    {WC_STATIC, IDC_ABOUT_VERSION, "Version x.xx", 41, 105, 136, 13, kText | DT_CENTER | WS_GROUP, "15.Helv"},
    {WC_STATIC, IDC_ABOUT_BY, "by", 10, 88, 203, 8, kText | DT_CENTER, "12.Helv"},
    {WC_STATIC, IDC_ABOUT_AUTHOR, "Quavix developers", 16, 64, 192, 20, kText | DT_CENTER | WS_GROUP, "20.Helv", -1,
     0xC80AE6},
    {WC_STATIC, IDC_ABOUT_CONTACTGROUP, "Made with", 2, 20, 205, 42, kGroup, nullptr},
    {WC_STATIC, IDC_ABOUT_ADDRESS1, "C++20 and Qt 6", 8, 42, 81, 8, kText, nullptr},
    {WC_STATIC, IDC_ABOUT_ADDRESS2, "libmikmod, the", 9, 33, 81, 8, kText, nullptr},
    {WC_STATIC, IDC_ABOUT_ADDRESS3, "module engine", 9, 23, 75, 8, kText, nullptr},
    {WC_STATIC, IDC_ABOUT_INTERNET, "Internet", 102, 53, 31, 8, kText | DT_CENTER, nullptr},
    {WC_STATIC, IDC_ABOUT_MAIL, "Write to us through the", 105, 40, 100, 8, kText, nullptr},
    {WC_STATIC, IDC_ABOUT_WEB, "project's issue tracker.", 105, 30, 100, 8, kText, nullptr},
    {WC_STATIC, IDC_ABOUT_NOTICE1, "A broken module cannot crash the player: its", 3, 9, 210, 8, kText, "8.Helv"},
    // The notice ends where the engine line begins: the two share a row.
    {WC_STATIC, IDC_ABOUT_NOTICE2, "engine runs apart.", 4, 0, 94, 8, kText, "8.Helv"},
    {WC_STATIC, IDC_ABOUT_ENGINE, "", 100, 0, 105, 8, kText, "8.Helv"},
};

// The group box starts at 13, above the row of buttons, and ends at 13 + 71 = 84, the frame's
// height.
const DLGTITEM kTaskList[] = {
    {WC_STATIC, IDC_TASK_GROUP, "Select your Mixer", 0, 13, 148, 71, kGroup, "8.Helv"},
    {WC_LISTBOX, IDC_TASK_LIST, nullptr, 4, 17, 139, 60, kTab, nullptr},
    {WC_BUTTON, IDC_TASK_SELECT, "Select", 0, 0, 40, 11, kPush | WS_GROUP | BS_DEFAULT, "8.Helv"},
    {WC_BUTTON, IDC_TASK_CANCEL, "Cancel", 41, 0, 40, 11, kPush, "8.Helv"},
};

// Expands to two initialisers, the row count and the array, which fill the last two fields of a
// DLGTEMPLATE: ITEMS(kSettings) gives 2 and kSettings. The argument must be the array itself,
// since sizeof on a pointer would give a wrong count.
#define ITEMS(a) sizeof a / sizeof a[0], a

// Row i is registered under kIds[i], so the two arrays must keep the same order. Rows without
// ITEMS carry their count as a literal, 10 for the main window and 1 for the others; it must be
// changed by hand with the array. The bubble, settings and window-list frames lack WS_VISIBLE, so
// they stay hidden until something shows them.
const DLGTEMPLATE kTemplates[] = {
    // Both main window templates give their frame the id of the full one.
    {IDD_MAINWND, 92, 44, 360, 122, kMainFrame, FCF_TASKLIST, nullptr, nullptr, 850, 10, kMainItems},
    {IDD_MAINWND, 92, 44, 360, 122, kMainFrame, FCF_TASKLIST, nullptr, nullptr, 850, 10, kMainSmallItems},
    {IDD_BUBBLE, 15, 6, 213, 10, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER, 0, nullptr, nullptr, 850, 1, kBubble},
    {IDD_MODINFO, 12, 6, 188, 140, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON, "Module Infomation", nullptr, 850, 1, kModInfo},
    {IDD_MODINFO_PAGE, 10, 4, 110, 93, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS, 0, nullptr, nullptr, 850, 1,
     kModInfoPage},
    {IDD_SETTINGS, 37, 14, 239, 208, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MAXBUTTON, "Quavix Setup", "8.Helv", 850, ITEMS(kSettings)},
    {IDD_GENSETUP, 121, 0, 230, 164, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS, 0, "General Setup", "8.Helv", 850,
     ITEMS(kGenSetup)},
    {IDD_PLAYERSETUP, 127, 1, 212, 153, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS, 0, "Player Setup", "8.Helv", 850,
     ITEMS(kPlayerSetup)},
    {IDD_ABOUT, 55, 0, 224, 166, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS, 0, "About Dialog", nullptr, 850,
     ITEMS(kAbout)},
    {IDD_TASKLIST, 42, 58, 148, 84, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SYSMODAL,
     FCF_TITLEBAR | FCF_SYSMENU, "Window List", nullptr, 850, ITEMS(kTaskList)},
};
// Kept apart from the templates because the first field of a row cannot serve as its key: the
// first two rows both hold IDD_MAINWND there, and only this list tells 100 from 108.
const ULONG kIds[] = {IDD_MAINWND,  IDD_MAINWND_SMALL, IDD_BUBBLE,      IDD_MODINFO, IDD_MODINFO_PAGE,
                      IDD_SETTINGS, IDD_GENSETUP,      IDD_PLAYERSETUP, IDD_ABOUT,   IDD_TASKLIST};
// Bounds the loops over both arrays.
const ULONG cTemplates = sizeof kIds / sizeof kIds[0];
// Stops the build when a template is added without its number or the reverse. It compares counts
// only, so two rows in the wrong order would still pass.
static_assert(sizeof kTemplates / sizeof kTemplates[0] == cTemplates);

}  // namespace

// Hands over addresses inside a constant array, so the templates stay valid for as long as the
// program runs.
void RegisterTemplates(void)
{
    for (ULONG i = 0; i < cTemplates; ++i)
        WinRegisterDlgTemplate(kIds[i], &kTemplates[i]);
}

const DLGTEMPLATE *QueryTemplate(ULONG idDlg)
{
    // Compares with kIds rather than the id inside the template: 108 matches at i = 1 and returns
    // the row with the larger buttons, though that row's own id field says 100.
    for (ULONG i = 0; i < cTemplates; ++i)
        if (kIds[i] == idDlg)
            return &kTemplates[i];
    // Reached only when no number matched, so callers must check for null before they use the
    // result.
    return nullptr;
}
