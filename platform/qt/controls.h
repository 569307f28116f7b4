// What the standard controls and dialogs share: which control a window is,
// notifying the owner, the labels that name unlabelled controls, a dialog's
// keyboard and the notebook following its dialog. All of it runs on the
// toolkit's thread.
#pragma once

#include "pm.h"

#include <string>

class QString;
class QWidget;

namespace qxp {

// The standard controls mark their widgets with their kind.
enum class ControlKind { None, PushButton, CheckBox, RadioButton, Static, Entry, Spin, Combo, List, Notebook, Frame };
void markControl(QWidget *widget, ControlKind kind);
ControlKind controlKind(HWND hwnd);
ControlKind controlKind(const QWidget *widget);

// WM_CONTROL (id, code) sent to the control's owner (its parent without one).
MRESULT notifyOwner(HWND hwnd, USHORT code);

// The text of the nearest static text or group box before hwnd among its
// siblings (a dialog's order), which names a control without a text of its
// own for screen readers; empty when there is none.
std::string labelOf(HWND hwnd);
// Names such a control by its label unless the program named it.
void nameByLabel(HWND hwnd);

// The first and one past the last sibling of hwnd's group: from the nearest
// WS_GROUP window at or before it to the next WS_GROUP window (0: to the end).
void groupOf(HWND hwnd, HWND *first, HWND *end);

// The top-level window hwnd lies in (hwnd itself for a top-level one).
HWND topLevelOf(HWND hwnd);
// hwnd lies in a dialog that WinProcessDlg runs now.
bool inModalDialog(HWND hwnd);

// A dialog's keys, for the focus window hwnd (or the dialog window that got
// the key): Tab and Shift+Tab move the focus over the tab stops, Enter
// presses the default button and Escape cancels, the last two only in a
// dialog that runs modally. TRUE when the key was taken.
BOOL dialogKey(HWND hwnd, USHORT vk);
// Moves the focus to the next (or previous) tab stop of hwnd's dialog.
void tabFocus(HWND hwnd, bool forward);

// The notebooks inside top-level window top: the top page is told it is
// left (WM_ACTIVATE FALSE) when top goes away from the screen, and told
// again (TRUE) when it comes back.
void notebooksFollow(HWND top, bool shown);
// The window of notebook hwnd's top page; 0 for none or no notebook.
HWND notebookTopPage(HWND hwnd);

// Check boxes and radio buttons (check.cpp), for the button class.
QWidget *createCheckWidget(HWND hwnd, QWidget *parent);
bool isCheckStyle(ULONG style);
// Handles BM_ messages and the widget's own ones; false for other messages.
bool checkMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *result);

// The text a spin button shows, for screen readers (spin.cpp).
QString spinText(HWND hwnd);

}  // namespace qxp
