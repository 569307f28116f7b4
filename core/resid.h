// Resource, control and command ids the program's windows share.
#pragma once

// Main window controls and commands.
#define ID_CLOSE 101
#define ID_SETTINGS 104
#define ID_STOP 110
#define ID_PREV 111
#define ID_OPEN 113
#define ID_NEXT 114
#define ID_PLAY 115
#define ID_MINIVIEW 213
#define ID_QUEUEVIEW 250
#define ID_MIXER 717
#define ID_MODINFO 718
#define ID_INFOZONE 8002
#define ID_VOLUME 7999

// Dialog templates.
#define DLG_MAIN 100
#define DLG_MAIN_SMALL 108

// Bitmaps of the play/pause button faces.
#define BMP_PLAY 9002
#define BMP_PAUSE 9011
