// The widget of a container window: a table view with the container's title
// line and column headings above the rows, the split bar, separators and
// source emphasis drawn over them, and the input the program hears of
// handed to the container as posted messages.
#include "cnr.h"

#include "gpifont.h"
#include "text.h"
#include "wininternal.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>
#include <string>

namespace qxp::cnr {

namespace {

const QColor kBackground(255, 255, 255);
const QColor kLine(96, 96, 96);
constexpr int kTextMargin = 4;  // left and right of a heading's or cell's text

// Widths of texts for sizing columns to them. Laying out each of ten
// thousand texts takes long; for the alphabets whose letters do not join,
// the sum of the letters' advances serves (kerning makes a pixel or two of
// difference, which the margins take up).
class TextWidths {
public:
    // An advance of -1 marks a character not measured yet; zero would not do, since a character
    // can really be zero wide.
    explicit TextWidths(const QFont &font) : fm_(font) { advance_.fill(-1); }
    int operator()(const QString &s)
    {
        int w = 0;
        for (QChar c : s) {
            const char16_t u = c.unicode();
            // One unit of 0x300 or above drops the sum so far and has the whole text laid out,
            // because combining marks, joining letters and surrogate halves cannot be added up
            // singly. "ABA" takes two measurements and three additions.
            if (u >= advance_.size())
                return fm_.horizontalAdvance(s);
            if (advance_[u] < 0)
                advance_[u] = fm_.horizontalAdvance(c);
            w += advance_[u];
        }
        return w;
    }

private:
    QFontMetrics fm_;
    std::array<int, 0x300> advance_;
};

// Cells draw no focus frame of their own: the cursor's frame goes round the row.
class Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The view's state comes in with the option, so just the focus bit is taken out; the
        // selected state still reaches the style.
        option->state &= ~QStyle::State_HasFocus;
    }
};

// The heading above the rows: the title line (when there is a title) and
// the column headings (with CA_DETAILSVIEWTITLES). Only the headings'
// borders are handles for resizing columns.
class Heading : public QHeaderView {
public:
    explicit Heading(View *view) : QHeaderView(Qt::Horizontal, view), view_(view)
    {
        setSectionsClickable(false);
        // Columns must stay in model order: applyWidths() adds widths up by logical index and
        // headingResized() compares such an index with the split column's, both taking it for the
        // place on screen.
        setSectionsMovable(false);
        setHighlightSections(false);
        setStretchLastSection(false);
        setSectionResizeMode(QHeaderView::Interactive);
        // applyWidths() also uses this as the least width of the split column.
        setMinimumSectionSize(8);
    }
    int titleHeight() const { return view_->title().isEmpty() ? 0 : fontMetrics().height() + 6; }
    int headingsHeight() const { return view_->showHeadings() ? fontMetrics().height() + 6 : 0; }
    bool byUser() const { return byUser_; }
    // The height is worked out from the title and the container's attributes on each call, so
    // sync() can compare it with the actual height to learn that the heading must be laid out
    // again.
    QSize sizeHint() const override { return QSize(QHeaderView::sizeHint().width(), titleHeight() + headingsHeight()); }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        // The block ends this painter before the base class paints, since a widget may have just
        // one active painter at a time.
        const QColor bg = view_->background();
        {
            QPainter p(viewport());
            p.fillRect(e->rect(), bg);
        }
        QHeaderView::paintEvent(e);
        QPainter p(viewport());
        const int title = titleHeight();
        // Where the last column ends in the viewport. With columns 300 long, scrolled by 50, in a
        // width of 400, the 150 pixels from 250 on are filled again over what the base class drew
        // there.
        const int end = length() - offset();
        if (end < width())
            p.fillRect(QRect(end, title, width() - end, height() - title), bg);
        if (title > 0) {
            // Drawn after the sections and across the viewport's width, so the title stays in
            // place when the columns scroll sideways.
            p.fillRect(QRect(0, 0, width(), title), bg);
            p.setPen(Qt::black);
            const QRect box(kTextMargin, 0, width() - 2 * kTextMargin, title);
            p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                       fontMetrics().elidedText(view_->title(), Qt::ElideRight, box.width()));
            if (view_->titleSeparator()) {
                p.setPen(kLine);
                p.drawLine(0, title - 1, width() - 1, title - 1);
            }
        }
        const int split = view_->splitColumn();
        if (split >= 0 && headingsHeight() > 0) {
            // The bar takes the last two pixels of the split column, as in View::paintEvent(), so
            // that the two pieces meet in one line.
            const int x = sectionViewportPosition(split) + sectionSize(split) - 1;
            p.fillRect(QRect(x - 1, title, 2, height() - title), kLine);
        }
    }
    void paintSection(QPainter *p, const QRect &rect, int logical) const override
    {
        if (!view_->showHeadings())
            return;
        // The section's rectangle covers the title line too, so the heading is confined to the
        // band below it. With a font 14 high and a title, the title has rows 0 to 19 and the
        // headings 20 to 39.
        const QRect r(rect.left(), titleHeight(), rect.width(), headingsHeight());
        p->fillRect(r, view_->background());
        const QVariant align = model()->headerData(logical, Qt::Horizontal, Qt::TextAlignmentRole);
        const QRect box = r.adjusted(kTextMargin, 2, -kTextMargin, -2);
        p->setPen(Qt::black);
        p->drawText(
            box, static_cast<int>(align.isValid() ? align.value<Qt::Alignment>() : Qt::AlignLeft) | Qt::TextSingleLine,
            fontMetrics().elidedText(model()->headerData(logical, Qt::Horizontal).toString(), Qt::ElideRight,
                                     box.width()));
        const Container *cnr = view_->container();
        const FIELDINFO *fi = cnr ? cnr->field(logical) : nullptr;
        p->setPen(kLine);
        if (fi && (fi->flData & CFA_HORZSEPARATOR))
            p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        if (fi && (fi->flData & CFA_SEPARATOR))
            p->drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // A press on the title is swallowed; otherwise the base class would take it for a grip on
        // the column border below it.
        if (onHeadings(e))
            asUser([&] { QHeaderView::mousePressEvent(e); });
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // The button test keeps a drag going when the pointer strays up onto the title. With no
        // button down, the title drops the resize cursor a border may have left.
        if (byUser_ || onHeadings(e) || (e->buttons() & Qt::LeftButton))
            asUser([&] { QHeaderView::mouseMoveEvent(e); });
        else
            viewport()->unsetCursor();
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Button 2 on the title or the headings: the menu for no record.
        if (e->button() == Qt::RightButton)
            view_->pointerMenu(viewport()->mapTo(view_, e->position().toPoint()));
        else
            asUser([&] { QHeaderView::mouseReleaseEvent(e); });
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        // On a border: the column as wide as its texts.
        if (onHeadings(e))
            asUser([&] { QHeaderView::mouseDoubleClickEvent(e); });
        e->accept();
    }

private:
    bool onHeadings(const QMouseEvent *e) const { return headingsHeight() > 0 && e->position().y() >= titleHeight(); }
    // Marks what the base class does inside f as the user's doing. sectionResized is emitted
    // during the call, so View::headingResized() finds byUser() true. The former value is put
    // back, not false, so a nested call does not end the mark early.
    template <class F>
    void asUser(F f)
    {
        const bool was = byUser_;
        byUser_ = true;
        f();
        byUser_ = was;
    }
    View *view_;
    bool byUser_ = false;
};

// Valid just for the header made in View's constructor; the cast is not checked.
Heading *headingOf(QHeaderView *h) { return static_cast<Heading *>(h); }

}  // namespace

View::View(HWND hwnd, QWidget *parent) : QTableView(parent), hwnd_(hwnd)
{
    heading_ = new Heading(this);
    // The heading asks the view for title, colours and attributes while it paints, so those
    // methods have to cope with a null container.
    setHorizontalHeader(heading_);
    verticalHeader()->hide();
    // Without this the style's own minimum could make rows higher than the height sync() works
    // out.
    verticalHeader()->setMinimumSectionSize(1);
    // Rows are not sized one by one: they follow the default section size, which sync() sets from
    // the font and the line spacing.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the container; it does not walk its cells.
    setTabKeyNavigation(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(ScrollPerPixel);
    setItemDelegate(new Delegate(this));
    setFocusPolicy(Qt::StrongFocus);
    // The background comes from the presentation parameter at every paint.
    viewport()->setAutoFillBackground(false);
    // Inactive windows get the active highlight colours, so the selected record looks the same
    // when the focus is elsewhere.
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);
    connect(heading_, &QHeaderView::sectionResized, this, [this](int column, int, int) { headingResized(column); });
    // The program's popup menus are the only ones.
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()})
        bar->setContextMenuPolicy(Qt::NoContextMenu);
}

// cnr_ is set before setModel(), as the heading and the handlers read it. The connections come
// after it, because setModel() creates a new selection model and connections to the old one would
// hear nothing.
void View::attach(Container *cnr)
{
    cnr_ = cnr;
    cnr->attach(this);
    setModel(cnr);
    // The selection and the cursor are the view's; the records' attributes follow them.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // Deselected rows are reported before selected ones, so the old record loses its
                // mark before the new one gets it. cnr_ is tested again for each row, which ends
                // the loop if detach() has run meanwhile.
                for (const auto &[ranges, on] : {std::pair{&deselected, false}, std::pair{&selected, true}})
                    for (const QItemSelectionRange &r : *ranges)
                        for (int row = r.top(); cnr_ && row <= r.bottom(); ++row)
                            cnr_->viewEmphasis(row, CRA_SELECTED, on);
            });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                // The previous index is invalid when there was no cursor, and the current one when
                // the cursor is cleared; then just the other half is reported.
                if (cnr_ && previous.isValid())
                    cnr_->viewEmphasis(previous.row(), CRA_CURSORED, false);
                if (cnr_ && current.isValid())
                    cnr_->viewEmphasis(current.row(), CRA_CURSORED, true);
            });
}

void View::detach()
{
    // Cleared first, so that anything setModel(nullptr) sets off finds no container and leaves its
    // records alone.
    cnr_ = nullptr;
    setModel(nullptr);
}

QString View::title() const
{
    const LONG len = WinQueryWindowTextLength(hwnd_);
    if (len <= 0)
        return QString();
    // One byte more than the length, for the terminating zero: a title of 5 bytes needs a buffer
    // of 6. Reading through c_str() then stops at that zero.
    std::string s(static_cast<std::size_t>(len) + 1, '\0');
    WinQueryWindowText(hwnd_, len + 1, s.data());
    return textFromBytes(s.c_str());
}

QColor View::background() const { return presColor(hwnd_, PP_BACKGROUNDCOLOR, kBackground); }

bool View::showHeadings() const { return cnr_ && (cnr_->windowAttr() & CA_DETAILSVIEWTITLES); }

bool View::titleSeparator() const { return cnr_ && (cnr_->windowAttr() & CA_TITLESEPARATOR); }

int View::splitColumn() const { return cnr_ ? cnr_->splitColumn() : -1; }

// A whole line belongs to its record, so a point beside the columns still hits the row. With
// columns 200 wide, x = 350 gives the last column. Below the last row, or without columns, the
// index is invalid.
QModelIndex View::indexAt(const QPoint &pos) const
{
    const int row = rowAt(pos.y());
    const int columns = model() ? model()->columnCount() : 0;
    if (row < 0 || columns == 0)
        return QModelIndex();
    int column = columnAt(pos.x());
    if (column < 0)
        column = pos.x() < 0 ? 0 : columns - 1;
    return model()->index(row, column);
}

PMINIRECORDCORE View::recordAt(LONG x, LONG y) const
{
    // The program counts y upwards from the bottom edge, Qt downwards from the top: in a window
    // 100 high, y = 0 becomes 99. The viewport test then rules out points on the heading and the
    // scroll bars.
    const QPoint vp = viewport()->mapFrom(this, QPoint(x, height() - 1 - y));
    if (!cnr_ || !viewport()->rect().contains(vp))
        return nullptr;
    const QModelIndex index = indexAt(vp);
    return index.isValid() ? cnr_->record(index.row()) : nullptr;
}

PMINIRECORDCORE View::cursorRecord() const
{
    const QModelIndex cur = currentIndex();
    return cnr_ && cur.isValid() ? cnr_->record(cur.row()) : nullptr;
}

// The reverse of the flip in recordAt(): in a view 200 high, 10 from the top becomes 189 from the
// bottom. The point must be in the view's coordinates, not the viewport's.
POINTL View::toWindow(const QPoint &at) const { return POINTL{at.x(), height() - 1 - at.y()}; }

POINTL View::cursorPoint() const
{
    // Without a cursor the rectangle is invalid and the viewport's top left corner stands in.
    const QRect r = visualRect(currentIndex());
    return toWindow(viewport()->mapTo(this, r.isValid() ? r.center() : QPoint(0, 0)));
}

void View::pointerMenu(const QPoint &at)
{
    const POINTL pt = toWindow(at);
    // Posted, so the program acts on it after the mouse event has been dealt with. TRUE tells a
    // request by pointer from the FALSE of keyboardMenu().
    WinPostMsg(hwnd_, WM_CONTEXTMENU, MPFROM2SHORT_SIGNED(pt.x, pt.y), MPFROM2SHORT(TRUE, 0));
}

// Carries a record's attributes into the view, the opposite way to the handlers in attach(). The
// view is changed just where it differs from the record, so a change that came from the view does
// not set off another one.
void View::showEmphasis(int row, ULONG changed)
{
    PMINIRECORDCORE rec = cnr_ ? cnr_->record(row) : nullptr;
    if (!rec)
        return;
    const QModelIndex first = model()->index(row, 0);
    if (first.isValid()) {
        if (changed & CRA_SELECTED) {
            const bool on = rec->flRecordAttr & CRA_SELECTED;
            if (on != selectionModel()->isRowSelected(row, QModelIndex()))
                selectionModel()->select(first,
                                         (on ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Deselect) |
                                             QItemSelectionModel::Rows);
        }
        if (changed & CRA_CURSORED) {
            const bool on = rec->flRecordAttr & CRA_CURSORED;
            // NoUpdate moves the cursor and leaves the selection as it is; the two attributes are
            // separate.
            if (on && currentIndex().row() != row)
                selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
            else if (!on && currentIndex().row() == row)
                selectionModel()->clearCurrentIndex();
        }
    }
    // The view has no state of its own for source emphasis: paintEvent() reads it from the record.
    if (changed & CRA_SOURCE)
        viewport()->update();
}

void View::restoreEmphasis()
{
    if (!cnr_)
        return;
    // Rows are gone through from the top, so the last marked one wins: if rows 2 and 5 are both
    // marked selected, row 5 ends up selected, and the selection handler reports row 2 as
    // deselected.
    for (int row = 0, n = cnr_->rowCount({}); row < n; ++row)
        if (const ULONG on = cnr_->record(row)->flRecordAttr & (CRA_SELECTED | CRA_CURSORED))
            showEmphasis(row, on);
}

void View::columnsChanged()
{
    // Widths of columns that went are forgotten: a new column may come at the same address.
    std::unordered_map<PFIELDINFO, int> user;
    for (int c = 0, n = cnr_ ? cnr_->columnCount({}) : 0; c < n; ++c)
        if (auto it = userWidth_.find(cnr_->field(c)); it != userWidth_.end())
            user.insert(*it);
    userWidth_.swap(user);
    contentWidth_.clear();
    settingsChanged();
}

void View::settingsChanged()
{
    // Has to be set before sync(), which calls applyWidths() on seeing it. With no container
    // sync() returns at once and the flag waits for a later call.
    widthsDirty_ = true;
    sync();
    heading_->viewport()->update();
    viewport()->update();
}

void View::headingResized(int column)
{
    // Lets through just the user's own resizing; widths set by applyWidths() must not be recorded
    // as the user's choice.
    if (settingWidths_ || !cnr_ || !headingOf(heading_)->byUser())
        return;
    const FIELDINFO *fi = cnr_->field(column);
    if (!fi)
        return;
    // Dragging a border at or left of the split bar moves the bar.
    const int split = cnr_->splitColumn();
    // The split column's width is not kept, because applyWidths() derives it from the split
    // position.
    if (column != split)
        userWidth_[cnr_->field(column)] = columnWidth(column);
    // The bar sits at the split column's right end. If that column starts at 120 and is 80 wide,
    // the bar is at 200; widening a column before it by 20 reports 220.
    if (split >= 0 && column <= split)
        cnr_->splitMoved(heading_->sectionPosition(split) + heading_->sectionSize(split));
    viewport()->update();
}

// Brings the view in line with the window's font, title and container settings. It runs at every
// paint, so it acts on differences alone; laying out unconditionally could bring on the next
// paint. The font comes first, as row height and column widths are computed from it.
void View::sync()
{
    if (!cnr_)
        return;
    bool relayout = false;
    const QFont font = windowFont(hwnd_);
    if (!fontKnown_ || font != font_) {
        font_ = font;
        fontKnown_ = true;
        setFont(font);
        heading_->setFont(font);
        cnr_->measureAll();
        relayout = true;
    }
    // A font 16 high with a line spacing of 3 gives rows of 21; a negative spacing counts as 0.
    const int rowHeight = QFontMetrics(font_).height() + 2 + std::max<LONG>(0, cnr_->lineSpacing());
    if (verticalHeader()->defaultSectionSize() != rowHeight) {
        verticalHeader()->setDefaultSectionSize(rowHeight);
        relayout = true;
    }
    const bool heading = !title().isEmpty() || showHeadings();
    // True when the heading is hidden though needed, or shown though not needed.
    if (heading_->isHidden() == heading) {
        heading_->setHidden(!heading);
        relayout = true;
    }
    // Catches a title or headings that came or went while the heading itself stayed visible.
    if (heading && heading_->height() != heading_->sizeHint().height())
        relayout = true;
    if (widthsDirty_ || cnr_->hasUnmeasured())
        applyWidths();
    if (relayout)
        updateGeometries();
}

// Works in two passes: the first widens the remembered content widths by the records not measured
// yet, the second sets the columns from left to right. A width comes from the split position, else
// the user, else cxWidth, else the contents.
void View::applyWidths()
{
    widthsDirty_ = false;
    bool all = false;
    const std::vector<PMINIRECORDCORE> fresh = cnr_->takeUnmeasured(&all);
    // The remembered widths can just grow, so measuring everything again has to start from
    // nothing.
    if (all)
        contentWidth_.clear();
    TextWidths width(font_);
    const int columns = cnr_->columnCount({});
    const int split = cnr_->splitColumn();
    // Columns of width 0 are as wide as their widest text.
    for (int c = 0; c < columns; ++c) {
        PFIELDINFO fi = cnr_->field(c);
        if (fi->cxWidth || c == split || userWidth_.count(fi))
            continue;
        // A new entry starts from the heading's text, an existing one keeps its maximum. A heading
        // of 40 pixels gives 48 with margins, a cell of 60 raises that to 68, and a later cell of
        // 30 leaves it.
        auto [it, made] = contentWidth_.try_emplace(fi, 0);
        if (made)
            it->second = width(cnr_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 2 * kTextMargin;
        // Records no longer in the container are passed over before their text is asked for.
        for (PMINIRECORDCORE rec : fresh)
            if (cnr_->inserted(rec))
                it->second = std::max(it->second, width(cnr_->cellText(rec, fi)) + 2 * kTextMargin);
    }
    // setColumnWidth() emits sectionResized, and this flag makes headingResized() ignore it.
    settingWidths_ = true;
    int x = 0;
    for (int c = 0; c < columns; ++c) {
        PFIELDINFO fi = cnr_->field(c);
        int w = 0;
        if (c == split)
            w = std::max(heading_->minimumSectionSize(), static_cast<int>(cnr_->splitPosition()) - x);
        else if (auto u = userWidth_.find(fi); u != userWidth_.end())
            w = u->second;
        else if (fi->cxWidth)
            w = static_cast<int>(std::min<ULONG>(fi->cxWidth, 0x7FFF));
        else
            w = contentWidth_[fi];
        if (columnWidth(c) != w)
            setColumnWidth(c, w);
        x += w;
    }
    settingWidths_ = false;
}

bool View::event(QEvent *e)
{
    // Presentation parameters have no message of their own: they are taken
    // up before the container is drawn.
    if (e->type() == QEvent::Paint || e->type() == QEvent::Show)
        sync();
    return QTableView::event(e);
}

void View::paintEvent(QPaintEvent *e)
{
    // The viewport's paint events come here without passing through event(), so the settings are
    // taken up here as well.
    sync();
    {
        QPainter p(viewport());
        p.fillRect(e->rect(), background());
    }
    QTableView::paintEvent(e);
    if (!cnr_)
        return;
    QPainter p(viewport());
    const int h = viewport()->height();
    const int split = cnr_->splitColumn();
    for (int c = 0, n = cnr_->columnCount({}); c < n; ++c) {
        // Lines are drawn after the cells, at each column's last pixel, and run the viewport's
        // full height, below the last row too.
        const int x = columnViewportPosition(c) + columnWidth(c) - 1;
        if (c == split)
            p.fillRect(QRect(x - 1, 0, 2, h), kLine);
        else if (cnr_->field(c)->flData & CFA_SEPARATOR)
            p.fillRect(QRect(x, 0, 1, h), kLine);
    }
    const int rows = cnr_->rowCount({});
    int first = rowAt(e->rect().top());
    int last = rowAt(e->rect().bottom());
    // rowAt() gives -1 below the last row. With 3 rows, an area wholly below them gives first = 3
    // and last = 2, so the loop does not run; one that starts on row 1 gives 1 to 2.
    if (first < 0)
        first = rows;
    if (last < 0)
        last = rows - 1;
    const QModelIndex cur = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QRect r(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        if (hasFocus() && cur.isValid() && cur.row() == row) {
            QStyleOptionFocusRect o;
            o.initFrom(this);
            o.rect = r;
            o.backgroundColor = background();
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
        }
        if (cnr_->record(row)->flRecordAttr & CRA_SOURCE) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            // An outline one pixel wide reaches a pixel beyond the rectangle's size, so it is
            // drawn one smaller to stay inside the row.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    if (cnr_->containerSource()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

QModelIndex View::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Home and End go to the first and last record, not along the row.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

void View::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The record is null when there is no cursor. Accepting the key keeps it from going on to
        // the parent widget.
        if (cnr_)
            cnr_->postEnter(cursorRecord(), true);
        e->accept();
        return;
    case Qt::Key_Menu:
        keyboardMenu();
        e->accept();
        return;
    case Qt::Key_F10:
        if (e->modifiers() & Qt::ShiftModifier) {
            keyboardMenu();
            e->accept();
            return;
        }
        break;
    default: break;
    }
    QTableView::keyPressEvent(e);
}

void View::contextMenuEvent(QContextMenuEvent *e)
{
    // The pointer's request comes with the button's release; some platforms
    // also send one for the Menu key, besides the key itself.
    if (e->reason() == QContextMenuEvent::Keyboard)
        keyboardMenu();
    e->accept();
}

void View::keyboardMenu()
{
    // One key press may arrive both as a key and as a context menu event. The first posts the
    // message; the flag drops the second until the queued call clears it, once control is back in
    // the event loop.
    if (keyMenuPending_)
        return;
    keyMenuPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { keyMenuPending_ = false; }, Qt::QueuedConnection);
    const POINTL pt = cursorPoint();
    WinPostMsg(hwnd_, WM_CONTEXTMENU, MPFROM2SHORT_SIGNED(pt.x, pt.y), MPFROM2SHORT(FALSE, 0));
}

void View::mousePressEvent(QMouseEvent *e)
{
    // Button 2 leaves the selection alone; it asks for the context menu.
    if (e->button() == Qt::RightButton) {
        rightPress_ = e->position().toPoint();
        rightDown_ = true;
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

void View::mouseMoveEvent(QMouseEvent *e)
{
    if ((e->buttons() & Qt::RightButton) && !(e->buttons() & Qt::LeftButton)) {
        e->accept();
        return;
    }
    QTableView::mouseMoveEvent(e);
}

void View::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton) {
        const QPoint at = e->position().toPoint();
        // The menu is asked for if the press began here and the pointer hardly moved. With a drag
        // distance of 10, a shift of 4 and 3 counts 7 and opens it; 6 and 6 counts 12 and does
        // not.
        if (rightDown_ && (at - rightPress_).manhattanLength() < QApplication::startDragDistance())
            pointerMenu(viewport()->mapTo(this, at));
        rightDown_ = false;
        e->accept();
        return;
    }
    QTableView::mouseReleaseEvent(e);
}

void View::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    const QPoint at = e->position().toPoint();
    QTableView::mouseDoubleClickEvent(e);
    // Tested after the base class has handled the click. A double click on empty space is posted
    // too, with a null record.
    if (cnr_) {
        const QModelIndex index = indexAt(at);
        cnr_->postEnter(index.isValid() ? cnr_->record(index.row()) : nullptr, false);
    }
}

}  // namespace qxp::cnr
