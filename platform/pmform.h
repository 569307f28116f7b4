// The controls of settings dialogs: check boxes and radio buttons (styles
// of WC_BUTTON), entry fields, spin buttons and drop-down lists. Every one
// is reached with WinSendDlgItemMsg; none of them notifies its owner of a
// change the program made itself (BM_SETCHECK, SPBM_SETCURRENTVALUE,
// LM_SELECTITEM and the like), only of what the user did.
#pragma once

// Notifications reach the owner as WM_CONTROL, mp1 (control id, code) and
// mp2 the control's window, sent on the owner's thread.

// --- Check boxes and radio buttons: WC_BUTTON with one of these in the
// style's low 4 bits (BS_PUSHBUTTON 0 is a push button). An auto check box
// turns its check state over when clicked (pointer or Space); an auto radio
// button checks itself and clears the other radio buttons of its group (the
// controls from a WS_GROUP one to the next WS_GROUP one in the dialog's
// order). The arrow keys move the check between a group's radio buttons.
#define BS_CHECKBOX 0x0001u
#define BS_AUTOCHECKBOX 0x0002u
#define BS_RADIOBUTTON 0x0003u
#define BS_AUTORADIOBUTTON 0x0004u
#define BS_PRIMARYSTYLES 0x000Fu

#define BM_CLICK 0x0140u       // presses the button as the user would (mp1 FALSE)
#define BM_QUERYCHECK 0x0141u  // returns 0 unchecked, 1 checked
#define BM_SETCHECK 0x0142u    // mp1 0 or 1; returns the previous state
// Radio buttons: the index of the checked button in the group, -1 for none.
#define BM_QUERYCHECKINDEX 0x0143u

#define BN_CLICKED 1u  // the user clicked it; its check state has changed already

// --- Entry fields: one line of text, read and written as the window text
// (WinQueryDlgItemText, WinSetDlgItemText).
#define WC_ENTRYFIELD "#6"
#define ES_LEFT 0x0000u
#define ES_AUTOSCROLL 0x0004u  // the text scrolls with the cursor
#define ES_MARGIN 0x0008u      // a border with a margin inside it
#define ES_READONLY 0x0040u

// mp1 the most bytes the text may hold (as the program reads it, without
// the terminator); the user cannot type beyond it and a longer text set by
// the program is cut at a character boundary. The default is 32.
#define EM_SETTEXTLIMIT 0x0150u
#define EM_QUERYCHANGED 0x0151u  // TRUE when the user changed the text since the last query

#define EN_SETFOCUS 0x0001u
#define EN_KILLFOCUS 0x0002u
#define EN_CHANGE 0x0004u

// --- Spin buttons: a value with an up and a down arrow, either a number
// between two limits or an index into an array of texts. The arrows (the
// pointer, the Up and Down keys) move it by one step, wrapping from one
// limit to the other, and then notify SPBN_UPARROW or SPBN_DOWNARROW; so
// the owner reads the value the step produced.
#define WC_SPINBUTTON "#32"
#define SPBS_ALLCHARACTERS 0x0000u
#define SPBS_NUMERICONLY 0x0001u
#define SPBS_READONLY 0x0002u  // the value changes only through the arrows
#define SPBS_MASTER 0x0010u
#define SPBS_JUSTRIGHT 0x0040u

// mp1 an array of mp2 texts (copied); the spin button shows them and its
// value is an index. mp1 null or mp2 0 leaves it with no texts at all.
#define SPBM_SETARRAY 0x0200u
// mp1 the value (numeric, kept within the limits) or the index (array).
#define SPBM_SETCURRENTVALUE 0x0201u
// mp1 the upper, mp2 the lower limit (LONG); the spin button becomes numeric.
#define SPBM_SETLIMITS 0x0202u
// mp1 a LONG to fill (buffer size 0 in mp2's low half) or a text buffer of
// mp2's low half in bytes; mp2's high half an SPBQ_ flag. Fills the value
// (numeric) or index (array; -1 with no texts); TRUE when there was one.
#define SPBM_QUERYVALUE 0x0203u
#define SPBQ_UPDATEIFVALID 0u
#define SPBQ_ALWAYSUPDATE 1u
#define SPBQ_DONOTUPDATE 3u

#define SPBN_UPARROW 0x020Au
#define SPBN_DOWNARROW 0x020Bu
#define SPBN_CHANGE 0x020Du

// --- Drop-down lists: WC_COMBOBOX with CBS_DROPDOWNLIST, a field showing
// the selected item and a list that opens below it. The list box messages
// of pmbook.h work on it (LM_INSERTITEM, LM_SELECTITEM, LM_QUERYSELECTION,
// LM_QUERYITEMTEXT, LM_QUERYITEMTEXTLENGTH, LM_QUERYITEMCOUNT,
// LM_DELETEALL). The template's height includes the opened list.
#define WC_COMBOBOX "#2"
#define CBS_SIMPLE 0x0001u
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0004u

#define CBN_LBSELECT 4u  // the user picked an item (pointer or keys)

// --- List boxes notify too (pmbook.h's WC_LISTBOX).
#define LN_SELECT 1u  // the user changed the selection
#define LN_ENTER 4u   // Enter on the list, or a double click on an item
