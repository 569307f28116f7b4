// What the standard controls share: their kinds, notifications, labels,
// groups, and a dialog's keyboard (tab stops, Enter and Escape).
#include "controls.h"

#include "text.h"
#include "wininternal.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qxp {

namespace {

// The kind lives as a dynamic property on the widget itself, so a bare QWidget pointer is enough
// to tell it.
const char kKindProperty[] = "qxControl";

std::string textOf(HWND hwnd)
{
    const LONG len = WinQueryWindowTextLength(hwnd);
    // One byte more than the text for the terminator, so a text of 5 gets a buffer of 6 and an
    // empty one still gets 1; the resize below cuts back to the count really copied.
    std::string s(static_cast<std::size_t>(std::max<LONG>(len, 0)) + 1, '\0');
    const LONG n = WinQueryWindowText(hwnd, static_cast<LONG>(s.size()), s.data());
    s.resize(static_cast<std::size_t>(std::max<LONG>(n, 0)));
    return s;
}

ULONG styleOf(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }

// Every control of the dialog in its order; a notebook brings its top
// page's controls first, then itself (its tabs); child dialogs their items.
void collect(HWND parent, std::vector<HWND> *out)
{
    // A hidden window is skipped along with everything inside it. WinLoadDlg puts each item below
    // the earlier ones, so walking from the top gives the template's order.
    for (HWND c = WinQueryWindow(parent, QW_TOP); c; c = WinQueryWindow(c, QW_NEXT)) {
        if (!(styleOf(c) & WS_VISIBLE))
            continue;
        switch (controlKind(c)) {
        case ControlKind::Notebook:
            if (const HWND page = notebookTopPage(c))
                collect(page, out);
            out->push_back(c);
            break;
        case ControlKind::Frame: collect(c, out); break;
        default: out->push_back(c); break;
        }
    }
}

// An enabled control inside a disabled parent must not get the focus, so the whole chain of
// parents is tested.
bool enabledUp(HWND hwnd)
{
    for (HWND h = hwnd; h && WinIsWindow(0, h); h = WinQueryWindow(h, QW_PARENT))
        if (!WinIsWindowEnabled(h))
            return false;
    return true;
}

// Frames are left out because collect lists their items instead; a window of kind None passes.
bool focusable(HWND hwnd)
{
    const ControlKind k = controlKind(hwnd);
    return k != ControlKind::Static && k != ControlKind::Frame && WinIsWindowVisible(hwnd) && enabledUp(hwnd);
}

// The checked radio button of hwnd's group, if it may take the focus.
HWND checkedRadioOf(HWND hwnd)
{
    HWND first = 0, end = 0;
    groupOf(hwnd, &first, &end);
    for (HWND c = first; c && c != end; c = WinQueryWindow(c, QW_NEXT))
        if (controlKind(c) == ControlKind::RadioButton && LONGFROMMR(WinSendMsg(c, BM_QUERYCHECK, nullptr, nullptr)))
            return focusable(c) ? c : 0;
    return 0;
}

bool sameGroup(HWND a, HWND b)
{
    // Groups are made of siblings only, so different parents settle it without walking.
    if (WinQueryWindow(a, QW_PARENT) != WinQueryWindow(b, QW_PARENT))
        return false;
    HWND fa = 0, ea = 0, fb = 0, eb = 0;
    groupOf(a, &fa, &ea);
    groupOf(b, &fb, &eb);
    return fa == fb;
}

void pushFromKeys(HWND button)
{
    HWND owner = WinQueryWindow(button, QW_OWNER);
    if (!owner)
        owner = WinQueryWindow(button, QW_PARENT);
    // Posted, not sent: the key's handler returns before the owner acts on the command, which may
    // dismiss the dialog. FALSE says that no pointer was used.
    WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(WinQueryWindowUShort(button, QWS_ID)),
               MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

}  // namespace

void markControl(QWidget *widget, ControlKind kind) { widget->setProperty(kKindProperty, static_cast<int>(kind)); }

ControlKind controlKind(const QWidget *widget)
{
    // A null widget and one never marked both give an invalid variant, hence None.
    const QVariant v = widget ? widget->property(kKindProperty) : QVariant();
    return v.isValid() ? static_cast<ControlKind>(v.toInt()) : ControlKind::None;
}

ControlKind controlKind(HWND hwnd) { return controlKind(windowWidget(hwnd)); }

MRESULT notifyOwner(HWND hwnd, USHORT code)
{
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    if (!owner)
        owner = WinQueryWindow(hwnd, QW_PARENT);
    // Sent, so the owner's answer goes back to the caller.
    return WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(WinQueryWindowUShort(hwnd, QWS_ID), code), MPFROMHWND(hwnd));
}

std::string labelOf(HWND hwnd)
{
    // Other controls in between are passed over, so two entry fields after one label both get its
    // text.
    for (HWND p = WinQueryWindow(hwnd, QW_PREV); p; p = WinQueryWindow(p, QW_PREV)) {
        if (controlKind(p) != ControlKind::Static)
            continue;
        // The low four bits select the type of static; the bits above only modify it.
        const ULONG kind = styleOf(p) & 0x000Fu;
        if (kind != SS_TEXT && kind != SS_GROUPBOX)
            continue;
        std::string s = textOf(p);
        // A label's trailing blanks are layout, not name.
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        // A label of nothing but blanks doesn't count, and the search goes on to earlier siblings.
        if (!s.empty())
            return s;
    }
    return std::string();
}

void nameByLabel(HWND hwnd)
{
    const std::string label = labelOf(hwnd);
    if (!label.empty())
        WinSetAccessibleName(hwnd, label.c_str());
}

void groupOf(HWND hwnd, HWND *first, HWND *end)
{
    // With siblings A (WS_GROUP), B, C (WS_GROUP), D, asking for B gives A and C, and asking for D
    // gives C and 0. With no WS_GROUP before hwnd, the group starts at the first sibling.
    HWND f = hwnd;
    while (!(styleOf(f) & WS_GROUP)) {
        const HWND p = WinQueryWindow(f, QW_PREV);
        if (!p)
            break;
        f = p;
    }
    // Starts after hwnd, whose own WS_GROUP would otherwise end its group at once.
    HWND e = WinQueryWindow(hwnd, QW_NEXT);
    while (e && !(styleOf(e) & WS_GROUP))
        e = WinQueryWindow(e, QW_NEXT);
    *first = f;
    *end = e;
}

HWND topLevelOf(HWND hwnd)
{
    HWND h = hwnd;
    for (;;) {
        const HWND p = WinQueryWindow(h, QW_PARENT);
        if (!p || p == HWND_DESKTOP || p == HWND_OBJECT || !WinIsWindow(0, p))
            return h;
        h = p;
    }
}

void tabFocus(HWND hwnd, bool forward)
{
    const HWND top = topLevelOf(hwnd);
    std::vector<HWND> all;
    collect(top, &all);
    if (all.empty())
        return;
    // A focus outside this dialog is no starting point; hwnd serves instead.
    HWND cur = WinQueryFocus(HWND_DESKTOP);
    if (topLevelOf(cur) != top)
        cur = hwnd;
    const auto at = std::find(all.begin(), all.end(), cur);
    const long n = static_cast<long>(all.size());
    // When the start isn't in the list, -1 or n makes the first step land on the first or last
    // entry.
    long i = at == all.end() ? (forward ? -1 : n) : static_cast<long>(at - all.begin());
    const bool inRadioGroup = at != all.end() && controlKind(cur) == ControlKind::RadioButton;
    for (long step = 0; step < n; ++step) {
        // The remainder of a negative number is negative, hence the added n: going back from 0 of
        // 5 gives -1, then 4.
        i = ((forward ? i + 1 : i - 1) % n + n) % n;
        const HWND c = all[static_cast<std::size_t>(i)];
        if (c == cur || !(styleOf(c) & WS_TABSTOP) || !focusable(c))
            continue;
        // Tab leaves a radio group as a whole, not button by button.
        if (inRadioGroup && sameGroup(c, cur))
            continue;
        // Stays the tab stop found when no button is checked or the checked one can't take the
        // focus.
        HWND target = c;
        // A radio group is entered at its checked button.
        if (controlKind(c) == ControlKind::RadioButton)
            if (const HWND checked = checkedRadioOf(c))
                target = checked;
        WinSetFocus(HWND_DESKTOP, target);
        return;
    }
}

BOOL dialogKey(HWND hwnd, USHORT vk)
{
    switch (vk) {
    case VK_TAB:
    case VK_BACKTAB: tabFocus(hwnd, vk == VK_TAB); return TRUE;
    case VK_NEWLINE:
    case VK_ENTER: {
        // FALSE lets the frame procedure pass the key on to WinDefWindowProc.
        if (!inModalDialog(hwnd))
            return FALSE;
        const HWND focus = WinQueryFocus(HWND_DESKTOP);
        // A focused push button takes precedence over the default one.
        if (focus && controlKind(focus) == ControlKind::PushButton && topLevelOf(focus) == topLevelOf(hwnd)) {
            pushFromKeys(focus);
            return TRUE;
        }
        std::vector<HWND> all;
        collect(topLevelOf(hwnd), &all);
        for (HWND c : all)
            if (controlKind(c) == ControlKind::PushButton && (styleOf(c) & BS_DEFAULT) && focusable(c)) {
                pushFromKeys(c);
                return TRUE;
            }
        // Enter counts as taken even when no default button could be pressed.
        return TRUE;
    }
    case VK_ESC:
        if (!inModalDialog(hwnd))
            return FALSE;
        // Unless the dialog's own procedure handles it, fnDlgFrame dismisses the dialog with
        // DID_CANCEL as its result.
        WinSendMsg(topLevelOf(hwnd), WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace qxp
