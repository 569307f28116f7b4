// The list box control: a column of texts on a list view. The texts are kept
// as the program gave them, so queries return its bytes; the view shows them
// as the platform reads text. The owner hears of what the user does only:
// LN_SELECT when the selection changed, LN_ENTER for Enter or a double click.
#include "pm.h"

#include "controls.h"
#include "gpifont.h"
#include "items.h"
#include "lasterror.h"
#include "wininternal.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

qxp::ItemTexts gItems;

const QColor kWhite(255, 255, 255);

// The widget's own messages to its window: what the user did.
constexpr ULONG kSelected = 0x03F6u;
constexpr ULONG kEntered = 0x03F7u;

// The widget takes up the font and background presentation parameters when
// it is drawn and whenever its items change.
class ListWidget : public QListWidget {
public:
    ListWidget(HWND hwnd, QWidget *parent) : QListWidget(parent), hwnd_(hwnd)
    {
        const ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
        setHorizontalScrollBarPolicy((style & LS_HORZSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setSelectionMode((style & LS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                  : QAbstractItemView::SingleSelection);
        setTextElideMode(Qt::ElideNone);
        setUniformItemSizes(true);
        setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        qxp::markControl(this, qxp::ControlKind::List);
    }
    void sync()
    {
        const QFont f = qxp::windowFont(hwnd_);
        if (f != font())
            setFont(f);
        const QColor bg = qxp::presColor(hwnd_, PP_BACKGROUNDCOLOR, kWhite);
        if (palette().color(QPalette::Base) != bg) {
            QPalette p = palette();
            p.setColor(QPalette::Base, bg);
            setPalette(p);
        }
    }

protected:
    bool viewportEvent(QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            sync();
        return QListWidget::viewportEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        userDid([&] { QListWidget::mousePressEvent(e); });
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        userDid([&] { QListWidget::mouseMoveEvent(e); });
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        userDid([&] { QListWidget::mouseReleaseEvent(e); });
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        userDid([&] { QListWidget::mouseDoubleClickEvent(e); });
        if (e->button() == Qt::LeftButton && itemAt(e->position().toPoint()))
            WinPostMsg(hwnd_, kEntered, nullptr, nullptr);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // Told first; the key goes on to the dialog (its default button).
            WinPostMsg(hwnd_, kEntered, nullptr, nullptr);
            e->ignore();
            return;
        }
        userDid([&] { QListWidget::keyPressEvent(e); });
    }

private:
    // Runs what the user's event does and tells the window when the
    // selection changed through it.
    template <class F>
    void userDid(F f)
    {
        const std::vector<int> before = selectedRows();
        f();
        if (selectedRows() != before)
            WinPostMsg(hwnd_, kSelected, nullptr, nullptr);
    }
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (int i = 0; i < count(); ++i)
            if (item(i)->isSelected())
                rows.push_back(i);
        return rows;
    }
    HWND hwnd_;
};

ListWidget *widgetOf(HWND hwnd) { return dynamic_cast<ListWidget *>(qxp::windowWidget(hwnd)); }

QString shown(const std::string &s) { return qxp::textFromBytes(s.data(), static_cast<qsizetype>(s.size())); }

LONG insertItem(HWND hwnd, LONG where, PCSZ text)
{
    const LONG index = gItems.insert(hwnd, where, text);
    if (index >= 0)
        if (ListWidget *w = widgetOf(hwnd)) {
            w->sync();
            w->insertItem(index, shown(text ? text : ""));
        }
    return index;
}

MRESULT fnListBox(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        gItems.open(hwnd);
        qxp::nameByLabel(hwnd);
        return MRFROMLONG(FALSE);
    case kSelected: qxp::notifyOwner(hwnd, LN_SELECT); return nullptr;
    case kEntered: qxp::notifyOwner(hwnd, LN_ENTER); return nullptr;
    case WM_DESTROY: gItems.close(hwnd); return nullptr;
    case LM_INSERTITEM:
        return MRFROMLONG(static_cast<ULONG>(
            insertItem(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<PCSZ>(PVOIDFROMMP(mp2)))));
    case LM_DELETEALL:
        gItems.clear(hwnd);
        if (ListWidget *w = widgetOf(hwnd))
            w->clear();
        return MRFROMLONG(TRUE);
    case LM_DELETEITEM: {
        const LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
        bool gone = false;
        const ULONG left = gItems.erase(hwnd, index, &gone);
        if (ListWidget *w = widgetOf(hwnd); w && gone)
            delete w->takeItem(index);
        return MRFROMLONG(left);
    }
    case LM_SELECTITEM: {
        const LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
        ListWidget *w = widgetOf(hwnd);
        if (!w || index < 0 || index >= w->count())
            return MRFROMLONG(FALSE);
        w->item(index)->setSelected(LONGFROMMP(mp2) != 0);
        if (LONGFROMMP(mp2))
            w->setCurrentRow(index);
        return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION: {
        const LONG after = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (ListWidget *w = widgetOf(hwnd))
            for (int i = after == LIT_FIRST ? 0 : after + 1; i >= 0 && i < w->count(); ++i)
                if (w->item(i)->isSelected())
                    return MRFROMLONG(static_cast<ULONG>(i));
        return MRFROMLONG(static_cast<ULONG>(LIT_NONE));
    }
    // The widget handles the pointer; clicks are not handed on to the parent.
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1CLICK:
    case WM_BUTTON1DBLCLK: return MRFROMLONG(TRUE);
    default: {
        MRESULT mr = nullptr;
        return gItems.answer(hwnd, msg, mp1, mp2, &mr) ? mr : WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    }
}

}  // namespace

namespace qxp {

void registerListBoxClass()
{
    WindowClassHooks hooks;
    hooks.createWidget = [](HWND hwnd, QWidget *parent) -> QWidget * {
        auto *w = new ListWidget(hwnd, parent);
        // Items the window got before its widget existed.
        for (const std::string &s : gItems.all(hwnd))
            w->addItem(shown(s));
        return w;
    };
    registerWidgetClass(WC_LISTBOX, fnListBox, 0, 0, hooks);
}

}  // namespace qxp
