// The container control's insides, shared by its window procedure with the
// records and columns (cnr.cpp) and the widget that shows them (cnrview.cpp).
#pragma once

#include "pm.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QPointer>
#include <QTableView>

#include <unordered_map>
#include <utility>
#include <vector>

class QHeaderView;

namespace qxp::cnr {

class View;

// One container: the records and columns it allocated, the inserted ones in
// their order, its settings and the notifications waiting to be sent. As a
// table model it is what the view shows: a row per inserted record, a column
// per shown column description. It lives on the container window's thread.
class Container : public QAbstractTableModel {
public:
    explicit Container(HWND hwnd);
    ~Container() override;
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;

    // The CM_ messages.
    MRESULT message(ULONG msg, MPARAM mp1, MPARAM mp2);
    // The widget that shows the container (one at most).
    void attach(View *view);
    void titleChanged();

    // What the view shows.
    PMINIRECORDCORE record(int row) const;
    int rowOf(PMINIRECORDCORE rec) const;
    bool inserted(PMINIRECORDCORE rec) const;
    PFIELDINFO field(int column) const;
    QString cellText(PMINIRECORDCORE rec, PFIELDINFO fi) const;
    // The shown column right of which the split bar stands, -1 for none.
    int splitColumn() const;
    LONG splitPosition() const { return info_.xVertSplitbar; }
    ULONG windowAttr() const { return info_.flWindowAttr; }
    LONG lineSpacing() const { return info_.cyLineSpacing; }
    bool containerSource() const { return source_; }
    // Records whose texts the view has not measured since they came or
    // changed; *all when every record is to be measured again.
    std::vector<PMINIRECORDCORE> takeUnmeasured(bool *all);
    bool hasUnmeasured() const { return measureAll_ || !unmeasured_.empty(); }
    void measureAll();

    // What the user did in the view.
    void splitMoved(LONG x);
    void viewEmphasis(int row, ULONG bit, bool on);
    void postEnter(PMINIRECORDCORE rec, bool key);
    // A notification posted by the widget is due (the container's private message).
    void sendPosted(MPARAM mp1, MPARAM mp2);

    int rowCount(const QModelIndex &parent) const override;
    int columnCount(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Rec {
        std::size_t bytes = 0;
        bool inserted = false;
    };

    MRESULT allocRecords(ULONG extra, ULONG count);
    BOOL freeRecords(PMINIRECORDCORE *recs, ULONG count);
    ULONG insertRecords(PMINIRECORDCORE first, const RECORDINSERT *ri);
    LONG removeRecords(PMINIRECORDCORE *recs, ULONG count, ULONG flags);
    PMINIRECORDCORE queryRecord(PMINIRECORDCORE rec, USHORT cmd) const;
    BOOL setEmphasis(PMINIRECORDCORE rec, bool on, ULONG bits);
    PMINIRECORDCORE queryEmphasis(PVOID start, ULONG bits) const;
    BOOL invalidateRecords(PMINIRECORDCORE *recs, ULONG count);
    BOOL setInfo(const CNRINFO *ci, ULONG mask);
    ULONG queryInfo(CNRINFO *out, ULONG cb);
    MRESULT allocFields(ULONG count);
    ULONG insertFields(PFIELDINFO first, const FIELDINFOINSERT *fii);
    LONG removeFields(PFIELDINFO *fields, ULONG count, ULONG flags);
    void columnsChanged();
    void unmeasured(PMINIRECORDCORE rec);
    void freeRecord(PMINIRECORDCORE rec);
    void flushEmphasis();
    void postNotify(USHORT code, USHORT flag, PMINIRECORDCORE rec);

    HWND hwnd_;
    std::unordered_map<PMINIRECORDCORE, Rec> records_;  // every record allocated and not freed
    std::vector<PMINIRECORDCORE> rows_;                 // the inserted ones, in order
    mutable std::size_t hint_ = 0;                      // the row rowOf found last
    std::unordered_map<PFIELDINFO, bool> fields_;       // allocated columns: inserted?
    std::vector<PFIELDINFO> columns_;                   // the inserted ones, in order
    std::vector<PFIELDINFO> shown_;                     // the model's columns
    CNRINFO info_{};
    std::vector<char> title_;  // what CM_QUERYCNRINFO hands out as pszCnrTitle
    bool source_ = false;      // the container as a whole has source emphasis
    int quiet_ = 0;            // inside a CM_ message: changes are the program's, not the user's
    std::vector<std::pair<PMINIRECORDCORE, ULONG>> pendingEmphasis_;  // record, the CRA_ bits that changed
    bool emphasisPosted_ = false;
    std::vector<PMINIRECORDCORE> unmeasured_;
    bool measureAll_ = true;
    QPointer<View> view_;
};

// The widget of a container window: a table view whose heading also carries
// the title line. Selection, cursor movement and scrolling are the view's
// own; what the program must hear of is handed to the container.
class View : public QTableView {
public:
    View(HWND hwnd, QWidget *parent);

    void attach(Container *cnr);
    void detach();
    Container *container() const { return cnr_; }
    HWND hwnd() const { return hwnd_; }

    // What the heading draws.
    QString title() const;
    QColor background() const;
    bool showHeadings() const;
    bool titleSeparator() const;
    int splitColumn() const;

    // The record at a point of the window (window coordinates), or null.
    PMINIRECORDCORE recordAt(LONG x, LONG y) const;
    // The middle of the cursor's row, window coordinates.
    POINTL cursorPoint() const;
    PMINIRECORDCORE cursorRecord() const;

    // The program changed a record's emphasis, the columns or the settings.
    void showEmphasis(int row, ULONG changed);
    void restoreEmphasis();
    void columnsChanged();
    void settingsChanged();
    void headingResized(int column);
    // Asks for the context menu at a point of the view (its own coordinates).
    void pointerMenu(const QPoint &at);
    // Takes up presentation parameters, row height, heading and column
    // widths; cheap when nothing changed.
    void sync();
    // A row is the record's across the whole width, also beside the last column.
    QModelIndex indexAt(const QPoint &pos) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void applyWidths();
    void keyboardMenu();
    POINTL toWindow(const QPoint &at) const;

    HWND hwnd_;
    QPointer<Container> cnr_;
    QHeaderView *heading_ = nullptr;
    QFont font_;
    bool fontKnown_ = false;
    bool widthsDirty_ = true;
    bool settingWidths_ = false;
    std::unordered_map<PFIELDINFO, int> contentWidth_;
    std::unordered_map<PFIELDINFO, int> userWidth_;
    QPoint rightPress_;
    bool rightDown_ = false;
    bool keyMenuPending_ = false;
};

// Sends the container's owner WM_CONTROL with (id, code) and mp2.
MRESULT notifyOwner(HWND hwnd, USHORT code, MPARAM mp2);

// The container's private message: a notification the widget saw, to be
// sent from the window procedure, outside the toolkit's event handlers.
constexpr ULONG kPostedNotify = 0x03FFu;

}  // namespace qxp::cnr
