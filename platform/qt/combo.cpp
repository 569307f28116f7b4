// Drop-down lists: a field showing the selected item, its list opening below
// it. The template's rectangle includes the opened list; the window is the
// closed field at the top of it, so what lies below stays within reach. The
// items are kept as the program gave them, so queries return its bytes.
#include "controls.h"

#include "gpifont.h"
#include "items.h"
#include "text.h"
#include "wininternal.h"

#include <QComboBox>
#include <QFontMetrics>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ComboWidget posts this to its own window, and fnComboBox turns it into CBN_LBSELECT for the
// owner.
constexpr ULONG kPicked = 0x03F5u;  // the widget's: the user picked an item

// Holds the items' bytes by window, while the widget holds the decoded texts. Both must change
// together, since one index serves for both.
qxp::ItemTexts gItems;

QString shown(const std::string &s) { return qxp::textFromBytes(s.data(), static_cast<qsizetype>(s.size())); }

class ComboWidget : public QComboBox {
public:
    ComboWidget(HWND hwnd, QWidget *parent) : QComboBox(parent), hwnd_(hwnd)
    {
        qxp::markControl(this, qxp::ControlKind::Combo);
        setEditable(false);
        setFocusPolicy(Qt::StrongFocus);
        setFont(qxp::windowFont(hwnd));
        // activated comes from the user's picks and not from setCurrentIndex(), so LM_SELECTITEM
        // sends the owner no notice. Posting lets Qt finish with the pick first.
        connect(this, qOverload<int>(&QComboBox::activated), this,
                [this](int) { WinPostMsg(hwnd_, kPicked, nullptr, nullptr); });
    }

private:
    HWND hwnd_;
};

ComboWidget *widgetOf(HWND hwnd) { return dynamic_cast<ComboWidget *>(qxp::windowWidget(hwnd)); }

// One line of the window's font and the field's frame.
LONG fieldHeight(HWND hwnd) { return QFontMetrics(qxp::windowFont(hwnd)).height() + 6; }

LONG insertItem(HWND hwnd, LONG where, PCSZ text)
{
    // The item store settles the final position; a negative result means nothing was inserted, and
    // the widget is left alone.
    const LONG index = gItems.insert(hwnd, where, text);
    if (index >= 0)
        if (ComboWidget *w = widgetOf(hwnd)) {
            // Read before inserting, because QComboBox makes the first item of an empty list
            // current by itself.
            const int current = w->currentIndex();
            w->insertItem(index, shown(text ? text : ""));
            // A list that had no selection keeps none.
            if (current < 0)
                w->setCurrentIndex(-1);
        }
    return index;
}

MRESULT fnComboBox(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: {
        gItems.open(hwnd);
        if (const auto *cs = static_cast<const CREATESTRUCT *>(PVOIDFROMMP(mp2))) {
            // The field is never higher than the template's rectangle. As y counts upwards, moving
            // the bottom edge by cy - h keeps the top: y = 100, cy = 120 and a field of 22 give y
            // = 198, with the top still at 220.
            const LONG h = std::min<LONG>(std::max<LONG>(cs->cy, 0), fieldHeight(hwnd));
            WinSetWindowPos(hwnd, 0, cs->x, cs->y + cs->cy - h, cs->cx, h, SWP_MOVE | SWP_SIZE);
        }
        qxp::nameByLabel(hwnd);
        return MRFROMLONG(FALSE);
    }
    case WM_DESTROY: gItems.close(hwnd); return nullptr;
    case kPicked: qxp::notifyOwner(hwnd, CBN_LBSELECT); return nullptr;
    case LM_INSERTITEM:
        // The cast to SHORT keeps the sign, so 0xFFFF arrives as -1 and not as 65535.
        return MRFROMLONG(static_cast<ULONG>(
            insertItem(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<PCSZ>(PVOIDFROMMP(mp2)))));
    case LM_DELETEALL:
        gItems.clear(hwnd);
        if (ComboWidget *w = widgetOf(hwnd))
            w->clear();
        return MRFROMLONG(TRUE);
    case LM_DELETEITEM: {
        const LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
        bool gone = false;
        const ULONG left = gItems.erase(hwnd, index, &gone);
        // The widget drops its line just when the store reports one gone, so a bad index changes
        // neither.
        if (ComboWidget *w = widgetOf(hwnd); w && gone)
            w->removeItem(index);
        return MRFROMLONG(left);
    }
    case LM_SELECTITEM: {
        const LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
        ComboWidget *w = widgetOf(hwnd);
        if (!w || index < 0 || index >= w->count())
            return MRFROMLONG(FALSE);
        // Deselecting affects just the item that is selected now; for another valid index nothing
        // changes and the answer is still TRUE.
        if (LONGFROMMP(mp2))
            w->setCurrentIndex(index);
        else if (w->currentIndex() == index)
            w->setCurrentIndex(-1);
        return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION: {
        const LONG after = static_cast<SHORT>(SHORT1FROMMP(mp1));
        ComboWidget *w = widgetOf(hwnd);
        const int current = w ? w->currentIndex() : -1;
        // The search goes on after the given index. With item 3 selected, LIT_FIRST yields 3 and
        // asking again with 3 yields LIT_NONE, which ends a program's loop over selections.
        if (current >= 0 && (after == LIT_FIRST || current > after))
            return MRFROMLONG(static_cast<ULONG>(current));
        return MRFROMLONG(static_cast<ULONG>(LIT_NONE));
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1CLICK:
    case WM_BUTTON1DBLCLK: return MRFROMLONG(TRUE);
    default: {
        MRESULT mr = nullptr;
        // The item store gets the first chance at other messages; those it does not answer take
        // the default handling.
        return gItems.answer(hwnd, msg, mp1, mp2, &mr) ? mr : WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    }
}

}  // namespace

namespace qxp {

void registerComboBoxClass()
{
    WindowClassHooks hooks;
    hooks.createWidget = [](HWND hwnd, QWidget *parent) -> QWidget * { return new ComboWidget(hwnd, parent); };
    registerWidgetClass(WC_COMBOBOX, fnComboBox, 0, 0, hooks);
}

}  // namespace qxp
