// Every number the program's windows and resources are known by: dialog
// templates and their controls, the main window's commands and children,
// menus, bitmaps, pointers and timers. Kinds have namespaces of their own,
// so a number may repeat across kinds (menu 9000 and bitmap 9000).
#pragma once

// --- Dialog templates.
#define IDD_MAINWND 100
#define IDD_MAINWND_SMALL 108  // larger buttons, for 640- and 800-pixel wide screens
#define IDD_BUBBLE 951
#define IDD_MODINFO_PAGE 953  // one page of the module information window
#define IDD_MODINFO 955       // the module information window

// Controls of the bubble help window.
#define IDC_BUBBLETEXT 952

// Controls of the module information window and its pages.
#define IDC_MODINFO_LIST 954  // each page's list box
#define IDC_MODINFO_BOOK 956

// --- Main window: its buttons, menu items and the commands both send.
#define ID_CONTROLS 100  // the popup menu's submenu of playback items
#define ID_CLOSE 101
#define ID_SETTINGS 104
#define ID_STOP 110
#define ID_PREV 111
#define ID_DELETE 112
#define ID_OPEN 113
#define ID_NEXT 114
#define ID_PLAY 115
#define ID_MINIVIEW 213
#define ID_QUEUEVIEW 250
#define ID_MINIMIZE 310
#define ID_MIXER 717
#define ID_MODINFO 718

// The children the main window creates itself.
#define ID_VOLUME 7999
#define ID_INFOZONE 8002

// --- Queue view: its popup menu's items.
#define ID_PLAYNOW 901
#define ID_REMOVESONG 902
#define ID_APPENDSONG 903
#define ID_INSERTSONG 904
#define ID_CREATELIST 905
#define ID_REMOVEALL 910

// --- Menus.
#define IDM_MAINPOPUP 9000
#define IDM_QUEUEPOPUP 9001

// --- Bitmaps. Button faces.
#define BMP_OPEN 9000   // folder
#define BMP_CLOSE 9001  // red cross
#define BMP_PLAY 9002
#define BMP_FASTFWD 9003
#define BMP_STOP 9004
#define BMP_FASTRWD 9005
#define BMP_PREV 9006
#define BMP_NEXT 9007
#define BMP_SETTINGS 9008   // tool case
#define BMP_QUEUEVIEW 9009  // note pad
#define BMP_MIXER 9010      // loudspeaker
#define BMP_PAUSE 9011
#define BMP_MODINFO 8000

// The main window's background.
#define BMP_BACKGROUND 8001

// The info zone's glyphs: big digits for the time, small ones for the song
// number and queue length, each with a blank digit, and the labels.
#define BMP_COLON_LIT 8003
#define BMP_COLON_DARK 8004
#define BMP_SLASH 8005
#define BMP_BIG_BLANK 8006
#define BMP_BIG_9 8007
#define BMP_BIG_8 8008
#define BMP_BIG_7 8009
#define BMP_BIG_6 8010
#define BMP_BIG_5 8011
#define BMP_BIG_4 8012
#define BMP_BIG_3 8013
#define BMP_BIG_2 8014
#define BMP_BIG_1 8015
#define BMP_SMALL_BLANK 8016
#define BMP_SMALL_9 8017
#define BMP_SMALL_8 8018
#define BMP_SMALL_7 8019
#define BMP_SMALL_6 8020
#define BMP_SMALL_5 8021
#define BMP_SMALL_4 8022
#define BMP_SMALL_3 8023
#define BMP_SMALL_2 8024
#define BMP_SMALL_1 8025
#define BMP_LBL_PLAYING 8027
#define BMP_LBL_STOPPED 8028
#define BMP_SMALL_0 8029
#define BMP_BIG_0 8030
#define BMP_LBL_BLANK 8031
#define BMP_LBL_PAUSED 8032

// The About page's loudspeakers, facing right and left.
#define BMP_SPEAKER_RIGHT 807
#define BMP_SPEAKER_LEFT 808

// --- Pointers: the program icon under its three numbers, and at 64 x 64
// for task lists that show large icons.
#define PTR_PROGRAM 1
#define PTR_MAINWND 100
#define PTR_ICON 816  // the one the main window sets
#define PTR_ICON_LARGE 8160

// --- Timers, by the window that starts them.
#define TID_INFOZONE 0  // info zone: play time and title scrolling
#define TID_BUBBLE 1    // main window: bubble help hover
#define TID_FORWARD 1   // next button, while held
#define TID_REWIND 2    // previous button, while held

// A bitmap button's template text: "#" and the face's number.
#define RESID_TEXT_(n) #n
#define RESID_TEXT(n) RESID_TEXT_(n)
#define BMP_FACE_TEXT(bmp) "#" RESID_TEXT(bmp)
