// The main window and its display controls, as the rest of the program sees them.
#pragma once

#include "pm.h"

extern HAB hab;

MRESULT fnMainWnd(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnInfoZone(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnVolumeCtrl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnFWButton(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnRWButton(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT fnBubbleHelp(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

void DrawVolume(HPS hps, LONG lLevel);

// 1 once a press of a seek button ended as a click; the main window runs the
// buttons' own commands ID_NEXT and ID_PREV only then.
extern USHORT sCtrlButtonClk;

// Bubble help, run by the main window: the box (IDD_BUBBLE) loaded once, the
// hover check on every tick of its timer TID_BUBBLE, and the texts by control id
// (null for a control without one).
void LoadBubble(HWND hwndOwner);
void DestroyBubble(void);
void BubbleTick(HWND hwnd);
PCSZ BubbleText(ULONG id);

// The delete confirmation "Delete the File!\n<name>\nAre you sure?" in cb
// bytes; a name too long is cut with "..." and the question kept.
void FormatDeleteQuestion(char *pszOut, size_t cb, PCSZ pszName);

// The desktop's media controls (MPRIS): MediaStart offers the player with its
// main window once that is built, MediaEnd withdraws it at the end. Whatever
// changes what they show outside the queue commands and the settings calls
// MediaUpdate; without a session bus all three do nothing.
void MediaStart(HWND hwndMain);
void MediaUpdate(void);
void MediaEnd(void);
