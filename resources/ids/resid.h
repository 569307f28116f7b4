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
#define IDD_SETTINGS 500      // the settings notebook
#define IDD_GENSETUP 600      // its General page
#define IDD_PLAYERSETUP 2999  // its Player page
#define IDD_ABOUT 816         // its About page
#define IDD_TASKLIST 900      // the window-list picker of the General page

// Controls of the bubble help window.
#define IDC_BUBBLETEXT 952

// Controls of the module information window and its pages.
#define IDC_MODINFO_LIST 954  // each page's list box
#define IDC_MODINFO_BOOK 956

// Controls of the settings notebook.
#define IDC_SETTINGS_BOOK 401
#define IDC_SETTINGS_OK 207

// Controls of the General page.
#define IDC_GEN_GROUP 601  // an invisible group around the page
#define IDC_GEN_MIXERGROUP 602
#define IDC_GEN_MIXERLABEL 619
#define IDC_GEN_MIXER 603  // entry field: ExtMixer
#define IDC_GEN_FIND 604
#define IDC_GEN_TASKLABEL 618
#define IDC_GEN_TASK 616  // entry field: ExtMixerTask
#define IDC_GEN_TASKS 617
#define IDC_GEN_QUEUEGROUP 605
#define IDC_GEN_NOQUEUE 606
#define IDC_GEN_APPEND 607
#define IDC_GEN_INSERT 608
#define IDC_GEN_LOOKGROUP 612
#define IDC_GEN_BACKGROUND 802
#define IDC_GEN_MINIVIEW 614
#define IDC_GEN_SCROLL 615
#define IDC_GEN_BEHAVIOURGROUP 611
#define IDC_GEN_AUTOPLAY 800
#define IDC_GEN_CONFIRMDEL 609
#define IDC_GEN_MINIMIZED 610
#define IDC_GEN_LOOP 613
#define IDC_GEN_RANDOM 620
#define IDC_GEN_AUTOCLEAR 621

// Controls of the Player page.
#define IDC_PLAY_QUALITYGROUP 3001
#define IDC_PLAY_OPTIONSGROUP 3002
#define IDC_PLAY_DRIVERGROUP 3006
#define IDC_PLAY_DEVICEGROUP 3022
#define IDC_PLAY_8BIT 3007
#define IDC_PLAY_HQMIXER 3009
#define IDC_PLAY_INTERP 3011
#define IDC_PLAY_MONO 3012
#define IDC_PLAY_FREQGROUP 3013
#define IDC_PLAY_FREQ 3014  // spin button: md_mixfreq
#define IDC_PLAY_DRIVERLABEL 3016
#define IDC_PLAY_DRIVER 3015  // drop-down list: md_device
#define IDC_PLAY_BUFFERLABEL 3020
#define IDC_PLAY_BUFFER 3019  // spin button of texts: BuffSize
#define IDC_PLAY_TIMECRITICAL 3017
#define IDC_PLAY_DEVICE 3021  // drop-down list: OS2Device
#define IDC_PLAY_SHARE 3018
#define IDC_PLAY_SURROUND 3023
#define IDC_PLAY_REVERSE 3024
#define IDC_PLAY_NOLOOPS 3025
#define IDC_PLAY_PANGROUP 3026
#define IDC_PLAY_REVERBGROUP 3027
#define IDC_PLAY_PANSEP 3028  // spin button: md_pansep
#define IDC_PLAY_REVERB 3029  // spin button: md_reverb

// Controls of the About page.
#define IDC_ABOUT_NAME 802
#define IDC_ABOUT_SPEAKERRIGHT 807
#define IDC_ABOUT_SPEAKERLEFT 808
#define IDC_ABOUT_VERSION 806
#define IDC_ABOUT_BY 804
#define IDC_ABOUT_AUTHOR 805
#define IDC_ABOUT_CONTACTGROUP 803
#define IDC_ABOUT_ADDRESS1 811
#define IDC_ABOUT_ADDRESS2 812
#define IDC_ABOUT_ADDRESS3 813
#define IDC_ABOUT_INTERNET 815
#define IDC_ABOUT_MAIL 814
#define IDC_ABOUT_WEB 816
#define IDC_ABOUT_NOTICE1 809
#define IDC_ABOUT_NOTICE2 810
#define IDC_ABOUT_ENGINE 817

// Controls of the window-list picker.
#define IDC_TASK_GROUP 906
#define IDC_TASK_LIST 909
#define IDC_TASK_SELECT 907
#define IDC_TASK_CANCEL 908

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
