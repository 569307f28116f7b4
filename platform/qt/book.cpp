// The notebook control: a row of tabs above the page that is on top and a
// status line below it. Each page shows a window of the program's, which
// becomes the notebook's child and is shown only while its page is on top.
// The top page hears (WM_ACTIVATE) when it is left: for another page, or
// when the window the notebook is in goes away from the screen.
#include "pm.h"

#include "controls.h"
#include "gpifont.h"
#include "wininternal.h"

#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Page ids start at 1, so 0 can stand for no page. hwnd stays 0 until BKM_SETPAGEWINDOWHWND
// supplies a window.
struct Page {
    ULONG id = 0;
    USHORT style = 0;
    std::string tab, status;
    ULONG data = 0;
    HWND hwnd = 0;
};

// top is 0 exactly while there are no pages: the first insert sets it, and deleting the top page
// moves it on or back to 0.
struct Book {
    std::vector<Page> pages;
    ULONG nextId = 1;
    ULONG top = 0;
    QColor pageColor{204, 204, 204};
    LONG cxTab = 0, cyTab = 0;  // major tabs at least this large
    bool left = false;          // the top page was told it is left, its window hidden
};

// Guards gBooks and is not recursive. Messages are sent only after it is released, because their
// handlers may call back into the notebook.
std::mutex gLock;
std::map<HWND, Book> gBooks;

// The notebook's private message: the user picked tab mp1.
constexpr ULONG kTabPicked = 0x03FEu;
constexpr int kStatusHeight = 18;

QString shown(const std::string &s) { return qxp::textFromBytes(s.data(), static_cast<qsizetype>(s.size())); }

class TabBar : public QTabBar {
public:
    explicit TabBar(QWidget *parent) : QTabBar(parent) {}
    QSize minimum{0, 0};

protected:
    // As wide as asked where the tabs then fit side by side, else sharing
    // the width; as high as asked.
    QSize tabSizeHint(int index) const override
    {
        // With 5 tabs in a width of 400, room is 80, so a minimum of 100 is lowered to 80. A tab
        // whose own text needs 95 still gets 95. The count check avoids a division by zero.
        const QSize hint = QTabBar::tabSizeHint(index);
        const int room = count() > 0 && parentWidget() ? parentWidget()->width() / count() : minimum.width();
        return hint.expandedTo(QSize(std::min(minimum.width(), room), minimum.height()));
    }
};

class BookWidget : public QWidget {
public:
    BookWidget(HWND hwnd, QWidget *parent)
        : QWidget(parent), hwnd_(hwnd), tabs_(new TabBar(this)), status_(new QLabel(this))
    {
        tabs_->setDrawBase(true);
        tabs_->setExpanding(false);
        tabs_->setFocusPolicy(Qt::StrongFocus);
        status_->setIndent(4);
        qxp::markControl(this, qxp::ControlKind::Notebook);
        setFocusProxy(tabs_);
        // The pick is posted, not handled inside the tab bar's signal. quiet_ separates the user's
        // choice from changes that sync makes itself.
        connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
            if (!quiet_)
                WinPostMsg(hwnd_, kTabPicked, MPFROMLONG(static_cast<ULONG>(index)), MPVOID);
        });
        place();
    }

    // The pages' tabs, the top page and its status line, from the record.
    void sync(const Book &b)
    {
        // Adding, removing or selecting tabs emits currentChanged at once. Without the flag each
        // refresh would post kTabPicked as if the user had chosen a page.
        quiet_ = true;
        const QSize minimum(b.cxTab, b.cyTab);
        const bool resized = tabs_->minimum != minimum;
        tabs_->minimum = minimum;
        // Only the number of tabs is matched here; the loop below relabels them by position.
        // Deleting the first of three pages drops the last tab and renames the other two, so a
        // tab's index equals its page's index.
        while (tabs_->count() > static_cast<int>(b.pages.size()))
            tabs_->removeTab(tabs_->count() - 1);
        while (tabs_->count() < static_cast<int>(b.pages.size()))
            tabs_->addTab(QString());
        int current = -1;
        for (std::size_t i = 0; i < b.pages.size(); ++i) {
            const int n = static_cast<int>(i);
            // Setting a text again makes the bar measure its tabs again.
            if (resized || tabs_->tabText(n) != shown(b.pages[i].tab))
                tabs_->setTabText(n, shown(b.pages[i].tab));
            if (b.pages[i].id == b.top)
                current = n;
        }
        if (current >= 0 && tabs_->currentIndex() != current)
            tabs_->setCurrentIndex(current);
        quiet_ = false;
        QString status;
        // Without BKA_STATUSTEXTON in the top page's style the line is blank, even if a text has
        // been set.
        for (const Page &p : b.pages)
            if (p.id == b.top && (p.style & BKA_STATUSTEXTON))
                status = shown(p.status);
        status_->setText(status);
        status_->setAccessibleName(status);
        // A copy for paintEvent, which then needs neither the record nor gLock.
        pageColor_ = b.pageColor;
        place();
        update();
    }

    // pageRect and paintEvent both measure from this, and place uses the same size hint. They must
    // agree, or page windows would cover the tabs or leave a gap.
    int tabHeight() const { return tabs_->sizeHint().height(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        // In a 300 by 200 widget with tabs 24 high this fills 296 by 158 from (2, 24), ending at
        // 182 where the status line begins.
        p.fillRect(QRect(2, tabHeight(), width() - 4, height() - tabHeight() - kStatusHeight), pageColor_);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        place();
        QWidget::resizeEvent(e);
    }

private:
    void place()
    {
        tabs_->setFont(qxp::windowFont(hwnd_));
        status_->setFont(qxp::windowFont(hwnd_));
        const int th = tabs_->sizeHint().height();
        tabs_->setGeometry(0, 0, width(), th);
        status_->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
        // Page windows become children later than the tabs and the status line and would be
        // stacked above them, so both are raised on each placement.
        status_->raise();
        tabs_->raise();
    }

    HWND hwnd_;
    TabBar *tabs_;
    QLabel *status_;
    QColor pageColor_{204, 204, 204};
    bool quiet_ = false;
};

// Null when the window has no widget or one of another kind, so callers must check.
BookWidget *widgetOf(HWND hwnd) { return dynamic_cast<BookWidget *>(qxp::windowWidget(hwnd)); }

void refresh(HWND hwnd)
{
    BookWidget *w = widgetOf(hwnd);
    if (!w)
        return;
    // The record is copied so that gLock is not held while the widget is updated.
    Book copy;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gBooks.find(hwnd);
        if (it == gBooks.end())
            return;
        copy = it->second;
    }
    w->sync(copy);
}

// The page area in window coordinates: between the tabs and the status line.
RECTL pageRect(HWND hwnd)
{
    // Window coordinates run upward from the bottom, so the status line comes off yBottom and the
    // tabs off yTop. For 300 by 200 with tabs 24 high the result is (2, 18) to (298, 176), the
    // area paintEvent fills. The min and max keep sizes from going negative: at height 30 both
    // yBottom and yTop become 18.
    RECTL rc{};
    WinQueryWindowRect(hwnd, &rc);
    const BookWidget *w = widgetOf(hwnd);
    if (!w)
        return rc;
    rc.xLeft = std::min<LONG>(2, rc.xRight);
    rc.xRight = std::max(rc.xLeft, rc.xRight - 2);
    rc.yBottom = std::min<LONG>(kStatusHeight, rc.yTop);
    rc.yTop = std::max(rc.yBottom, rc.yTop - w->tabHeight());
    return rc;
}

// Sizes the page windows that follow the page and shows the top one only.
void layoutPages(HWND hwnd)
{
    // Moving and showing windows can send messages that come back here, so the loop works on a
    // copy with the lock released.
    std::vector<Page> pages;
    ULONG top = 0;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gBooks.find(hwnd);
        if (it == gBooks.end())
            return;
        pages = it->second.pages;
        top = it->second.top;
    }
    const RECTL rc = pageRect(hwnd);
    for (const Page &p : pages) {
        // A page may have no window yet, or one that has since been destroyed; neither is touched.
        if (!p.hwnd || !WinIsWindow(0, p.hwnd))
            continue;
        if (p.style & BKA_AUTOPAGESIZE)
            WinSetWindowPos(p.hwnd, 0, rc.xLeft, rc.yBottom, rc.xRight - rc.xLeft, rc.yTop - rc.yBottom,
                            SWP_MOVE | SWP_SIZE);
        // The page's own style bit is compared, not whether it can be seen on the screen, so pages
        // are set correctly even while the notebook itself is hidden. WinShowWindow is called only
        // on a difference.
        const bool visible = (WinQueryWindowULong(p.hwnd, QWL_STYLE) & WS_VISIBLE) != 0;
        if (visible != (p.id == top))
            WinShowWindow(p.hwnd, p.id == top);
    }
}

// The pointer goes into the vector, so it holds only under gLock and until a page is inserted or
// erased.
Page *findPage(Book &b, ULONG id)
{
    for (Page &p : b.pages)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Brings page id to the top; the leaving page's window is told first, then
// the coming one's. With notify the owner hears of it (the user's choice).
BOOL turnTo(HWND hwnd, ULONG id, bool notify)
{
    ULONG old = 0;
    HWND hwndOld = 0, hwndNew = 0;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gBooks.find(hwnd);
        if (it == gBooks.end())
            return FALSE;
        Book &b = it->second;
        Page *p = findPage(b, id);
        if (!p)
            return FALSE;
        old = b.top;
        // Turning to the page already on top succeeds without any message to the pages or the
        // owner.
        if (old == id)
            return TRUE;
        if (Page *o = findPage(b, old))
            hwndOld = o->hwnd;
        hwndNew = p->hwnd;
        // The new top is recorded before any message goes out, so a handler that asks for the top
        // page gets the new one. By then layoutPages has swapped the windows too.
        b.top = id;
    }
    layoutPages(hwnd);
    refresh(hwnd);
    if (hwndOld)
        WinSendMsg(hwndOld, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(hwndOld));
    if (hwndNew)
        WinSendMsg(hwndNew, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(hwndNew));
    if (notify) {
        // The structure lives on this stack frame, which works because WinSendMsg returns only
        // after the owner has handled it. The owner must not keep the pointer.
        PAGESELECTNOTIFY psn{hwnd, old, id};
        HWND owner = WinQueryWindow(hwnd, QW_OWNER);
        // A notebook without an owner reports to its parent instead.
        if (!owner)
            owner = WinQueryWindow(hwnd, QW_PARENT);
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(WinQueryWindowUShort(hwnd, QWS_ID), BKN_PAGESELECTED),
                   MPFROMP(&psn));
    }
    return TRUE;
}

ULONG insertPage(Book &b, ULONG ref, USHORT style, USHORT order)
{
    Page p;
    // Ids count upward and are not handed out again after a delete, so an old id does not find a
    // newer page. A refused insert merely skips a number.
    p.id = b.nextId++;
    p.style = style;
    auto at = b.pages.end();
    auto refIt = std::find_if(b.pages.begin(), b.pages.end(), [ref](const Page &q) { return q.id == ref; });
    if (order == BKA_FIRST) {
        at = b.pages.begin();
    } else if (order == BKA_NEXT || order == BKA_PREV) {
        // With pages 1, 2, 3 and new page 4, BKA_NEXT of 2 gives 1, 2, 4, 3 and BKA_PREV of 2
        // gives 1, 4, 2, 3. An unknown reference page inserts nothing and returns 0; BKA_FIRST and
        // BKA_LAST ignore it.
        if (refIt == b.pages.end())
            return 0;
        at = order == BKA_NEXT ? refIt + 1 : refIt;
    } else if (order != BKA_LAST) {
        return 0;
    }
    b.pages.insert(at, p);
    if (!b.top)
        b.top = p.id;
    return p.id;
}

// 0 means no such page. With pages 4, 7, 9, BKA_NEXT of 7 is 9, while BKA_PREV of 4 and either
// neighbour of an unknown page are 0.
ULONG queryPageId(const Book &b, ULONG ref, USHORT which)
{
    if (b.pages.empty())
        return 0;
    switch (which) {
    case BKA_FIRST: return b.pages.front().id;
    case BKA_LAST: return b.pages.back().id;
    case BKA_TOP: return b.top;
    case BKA_NEXT:
    case BKA_PREV:
        for (std::size_t i = 0; i < b.pages.size(); ++i)
            if (b.pages[i].id == ref) {
                if (which == BKA_NEXT)
                    return i + 1 < b.pages.size() ? b.pages[i + 1].id : 0;
                return i > 0 ? b.pages[i - 1].id : 0;
            }
        return 0;
    default: return 0;
    }
}

// Returns the full length even when the copy is cut: "Settings" with a textLen of 5 stores "Sett"
// and a terminator and returns 8. Without a buffer it only reports the length. The lock is held
// throughout because the string belongs to the record.
MRESULT queryText(HWND hwnd, ULONG id, PBOOKTEXT bt, bool tab)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gBooks.find(hwnd);
    Page *p = it == gBooks.end() ? nullptr : findPage(it->second, id);
    if (!p)
        return MRFROMLONG(0);
    const std::string &s = tab ? p->tab : p->status;
    if (bt && bt->pString && bt->textLen > 0) {
        const std::size_t n = std::min<std::size_t>(s.size(), bt->textLen - 1);
        std::memcpy(bt->pString, s.data(), n);
        bt->pString[n] = 0;
    }
    return MRFROMLONG(static_cast<ULONG>(s.size()));
}

// The top page is told once that it is left when the notebook goes from the
// screen, and that it is back when it returns.
void follow(HWND hwnd, bool shown)
{
    HWND page = 0;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gBooks.find(hwnd);
        // Goes on only when the state really changes: left is false and the notebook goes, or left
        // is true and it returns. WM_SHOW and notebooksFollow can both report the same event, and
        // the second report stops here.
        if (it == gBooks.end() || it->second.left != shown)
            return;
        if (Page *p = findPage(it->second, it->second.top))
            page = p->hwnd;
        // With no window to tell, left stays as it was, so the change can still be reported later.
        if (!page || !WinIsWindow(0, page))
            return;
        // Set before the message is sent, so a nested call made by the page's handler does not
        // tell it twice.
        it->second.left = !shown;
    }
    WinSendMsg(page, WM_ACTIVATE, MPFROMSHORT(shown ? TRUE : FALSE), MPFROMHWND(page));
}

MRESULT fnNotebook(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    // Being shown inside a hidden parent does not count as back on the screen, hence the second
    // test.
    case WM_SHOW: follow(hwnd, LONGFROMMP(mp1) && WinIsWindowVisible(hwnd)); return nullptr;
    case WM_CREATE: {
        std::lock_guard<std::mutex> guard(gLock);
        // The record lives from here to WM_DESTROY. Lookups elsewhere must allow for a missing
        // one, since a handler can destroy the notebook in the middle of an operation.
        gBooks[hwnd] = Book{};
        return MRFROMLONG(FALSE);
    }
    case WM_DESTROY: {
        std::lock_guard<std::mutex> guard(gLock);
        gBooks.erase(hwnd);
        return nullptr;
    }
    case kTabPicked: {
        ULONG id = 0;
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gBooks.find(hwnd);
            const ULONG index = LONGFROMMP(mp1);
            // The message was posted, so pages may have been deleted since the click; an index
            // past the end is ignored. The inner block frees the lock before turnTo takes it.
            if (it != gBooks.end() && index < it->second.pages.size())
                id = it->second.pages[index].id;
        }
        if (id)
            turnTo(hwnd, id, true);
        return nullptr;
    }
    // The program's own turn does not notify the owner; only a tab picked by the user does.
    case BKM_TURNTOPAGE: return MRFROMLONG(turnTo(hwnd, LONGFROMMP(mp1), false));
    case BKM_SETPAGEWINDOWHWND: {
        const HWND page = static_cast<HWND>(LONGFROMMP(mp2));
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gBooks.find(hwnd);
            Page *p = it == gBooks.end() ? nullptr : findPage(it->second, LONGFROMMP(mp1));
            if (!p)
                return MRFROMLONG(FALSE);
            p->hwnd = page;
        }
        // Done after the lock is released, since changing the parent can send messages.
        // layoutPages then sizes the window and hides it unless its page is on top.
        if (page && WinIsWindow(0, page))
            WinSetParent(page, hwnd, FALSE);
        layoutPages(hwnd);
        return MRFROMLONG(TRUE);
    }
    case WM_SIZE: layoutPages(hwnd); return nullptr;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1CLICK:
    case WM_BUTTON1DBLCLK: return MRFROMLONG(TRUE);
    default: break;
    }
    // The range test relies on the notebook messages being numbered between these two. Those that
    // send messages themselves were handled above, outside the lock taken below.
    if (msg < BKM_INSERTPAGE || msg > BKM_SETNOTEBOOKCOLORS)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    MRESULT r = nullptr;
    // Cleared by messages that alter nothing visible; otherwise the tabs and pages are brought up
    // to date once the lock is released.
    bool changed = true;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gBooks.find(hwnd);
        if (it == gBooks.end())
            return nullptr;
        Book &b = it->second;
        // Looked up for every message, but mp1 is not always a page id (BKM_SETDIMENSIONS packs
        // two sizes into it), so only cases that take an id use p.
        Page *p = findPage(b, LONGFROMMP(mp1));
        switch (msg) {
        case BKM_INSERTPAGE:
            r = MRFROMLONG(insertPage(b, LONGFROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)));
            break;
        case BKM_DELETEPAGE: {
            const ULONG id = LONGFROMMP(mp1);
            auto at = std::find_if(b.pages.begin(), b.pages.end(), [id](const Page &q) { return q.id == id; });
            if (at == b.pages.end())
                break;
            // The position is taken before erase, which invalidates the iterator.
            const std::size_t index = static_cast<std::size_t>(at - b.pages.begin());
            b.pages.erase(at);
            // The page that moves into the gap comes to the top, or the new last one. With pages
            // 1, 2, 3, deleting top page 2 brings up 3; deleting top page 3 gives min(2, 1), which
            // is page 2.
            if (b.top == id)
                b.top = b.pages.empty() ? 0 : b.pages[std::min(index, b.pages.size() - 1)].id;
            r = MRFROMLONG(TRUE);
            break;
        }
        case BKM_QUERYPAGEID:
            r = MRFROMLONG(queryPageId(b, LONGFROMMP(mp1), SHORT1FROMMP(mp2)));
            changed = false;
            break;
        case BKM_QUERYPAGECOUNT:
            r = MRFROMLONG(static_cast<ULONG>(b.pages.size()));
            changed = false;
            break;
        case BKM_QUERYPAGEWINDOWHWND:
            r = MRFROMLONG(p ? p->hwnd : 0u);
            changed = false;
            break;
        case BKM_SETPAGEDATA:
            if (p) {
                p->data = LONGFROMMP(mp2);
                r = MRFROMLONG(TRUE);
            }
            changed = false;
            break;
        case BKM_QUERYPAGEDATA:
            r = MRFROMLONG(p ? p->data : 0u);
            changed = false;
            break;
        case BKM_SETTABTEXT:
        case BKM_SETSTATUSLINETEXT:
            if (p) {
                // The text is copied, so the sender may free its buffer afterwards; a null pointer
                // clears the text.
                const char *text = static_cast<const char *>(PVOIDFROMMP(mp2));
                (msg == BKM_SETTABTEXT ? p->tab : p->status) = text ? text : "";
                r = MRFROMLONG(TRUE);
            }
            break;
        case BKM_SETDIMENSIONS:
            if (SHORT1FROMMP(mp2) == BKA_MAJORTAB) {
                b.cxTab = SHORT1FROMMP(mp1);
                b.cyTab = SHORT2FROMMP(mp1);
            }
            // Page buttons and minor tabs: this notebook has neither.
            r = MRFROMLONG(TRUE);
            break;
        case BKM_SETNOTEBOOKCOLORS:
            if (SHORT1FROMMP(mp2) == BKA_BACKGROUNDPAGECOLOR) {
                // Red is in the high byte of the low three: 0x00CCCCCC gives 204, 204, 204, the
                // default page colour.
                const ULONG rgb = LONGFROMMP(mp1);
                b.pageColor = QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
            }
            r = MRFROMLONG(TRUE);
            break;
        default: changed = false; break;
        }
    }
    // Answered only here because queryText takes gLock itself and would hang inside the block
    // above.
    if (msg == BKM_QUERYTABTEXT || msg == BKM_QUERYSTATUSLINETEXT)
        return queryText(hwnd, LONGFROMMP(mp1), static_cast<PBOOKTEXT>(PVOIDFROMMP(mp2)), msg == BKM_QUERYTABTEXT);
    if (changed) {
        refresh(hwnd);
        layoutPages(hwnd);
    }
    return r;
}

}  // namespace

namespace qxp {

void notebooksFollow(HWND top, bool shown)
{
    // Handles are collected first because follow takes the lock and sends messages. A page's
    // handler may destroy another notebook, so each handle is tested again before use.
    std::vector<HWND> books;
    {
        std::lock_guard<std::mutex> guard(gLock);
        for (const auto &b : gBooks)
            books.push_back(b.first);
    }
    for (HWND book : books)
        if (WinIsWindow(0, book) && topLevelOf(book) == top && (!shown || WinIsWindowVisible(book)))
            follow(book, shown);
}

// 0 if hwnd is not a notebook, has no pages, or its top page has not been given a window.
HWND notebookTopPage(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gBooks.find(hwnd);
    if (it == gBooks.end())
        return 0;
    const Page *p = findPage(it->second, it->second.top);
    return p ? p->hwnd : 0;
}

void registerNotebookClass()
{
    WindowClassHooks hooks;
    // widgetOf depends on this being a BookWidget; with any other widget refresh would do nothing
    // and pageRect would return the whole window.
    hooks.createWidget = [](HWND hwnd, QWidget *parent) -> QWidget * { return new BookWidget(hwnd, parent); };
    hooks.layout = layoutPages;
    registerWidgetClass(WC_NOTEBOOK, fnNotebook, 0, 0, hooks);
}

}  // namespace qxp
