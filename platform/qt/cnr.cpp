// The container control in details view: the window class, the records and
// columns it allocates and shows, its settings, and the notifications it
// sends its owner. The widget that shows it is in cnrview.cpp.
#include "cnr.h"

#include "gpifont.h"
#include "lasterror.h"
#include "wininternal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

namespace qxp::cnr {

namespace {

constexpr ULONG kMaxCount = 0xFFFF;           // records or columns one message allocates
constexpr std::size_t kMaxBlock = 64u << 20;  // bytes one CM_ALLOCRECORD may take
constexpr ULONG kMaxExtra = 0xFFFF;           // extra bytes behind one record

// The CMA_ constants are pointer-typed, while CM_QUERYRECORD brings its command as the low 16 bits
// of mp2, so both sides are compared as USHORT.
USHORT code(PVOID cma) { return static_cast<USHORT>(reinterpret_cast<uintptr_t>(cma)); }

// Keeps the changes made while a CM_ message is handled from being reported
// to the owner as the user's.
struct Quiet {
    // This is a count and not a flag, because a CM_ message can arrive while another is still
    // being handled; reporting resumes only when the outermost guard is gone. The counter must
    // outlive the guard.
    explicit Quiet(int &n) : n_(n) { ++n_; }
    ~Quiet() { --n_; }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;
    int &n_;
};

// A column with neither a title nor string data has nothing to draw and gets no model column. It
// stays in columns_ all the same, so positions there and in shown_ can differ.
bool shownField(const FIELDINFO *fi)
{
    return !(fi->flData & CFA_INVISIBLE) && (fi->pTitleData || (fi->flData & CFA_STRING));
}

// Serves both flData for the cells and flTitle for the heading. With none of the tested flags set,
// the result is left and vertically centred.
Qt::Alignment alignment(ULONG fl)
{
    Qt::Alignment a = Qt::AlignLeft;
    if (fl & CFA_RIGHT)
        a = Qt::AlignRight;
    else if (fl & CFA_CENTER)
        a = Qt::AlignHCenter;
    if (fl & CFA_TOP)
        a |= Qt::AlignTop;
    else if (fl & CFA_BOTTOM)
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignVCenter;
    return a;
}

// Returns false so that handlers with a BOOL result can write "return fail();". Those that answer
// with a pointer or a count call it for the error code and then return their own failure value.
bool fail(ULONG error = PMERR_INV_PARAMETER)
{
    setLastError(error);
    return false;
}

}  // namespace

Container::Container(HWND hwnd) : hwnd_(hwnd)
{
    info_.cb = sizeof info_;
    info_.flWindowAttr = CV_DETAIL;
    // A negative position means there is no split bar; splitColumn() then answers -1 whatever
    // pFieldInfoLast says.
    info_.xVertSplitbar = -1;
    info_.cyLineSpacing = -1;
}

Container::~Container()
{
    // Every allocated record goes, inserted or not, so pointers the program still holds end with
    // the container. Records are raw blocks from ::operator new and are released the same way;
    // columns are real FIELDINFO objects.
    for (auto &[rec, r] : records_)
        ::operator delete(rec);
    for (auto &[fi, in] : fields_)
        delete fi;
}

void Container::attach(View *view) { view_ = view; }

void Container::titleChanged()
{
    if (view_)
        view_->settingsChanged();
}

PMINIRECORDCORE Container::record(int row) const
{
    // Rows outside the table give null, which queryRecord relies on when it steps past either end.
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? rows_[static_cast<std::size_t>(row)] : nullptr;
}

// Looks the address up without reading through it, so it may be asked about a pointer that is not
// one of this container's records.
bool Container::inserted(PMINIRECORDCORE rec) const
{
    auto it = records_.find(rec);
    return it != records_.end() && it->second.inserted;
}

int Container::rowOf(PMINIRECORDCORE rec) const
{
    // Settles unknown and uninserted records with one hash lookup, before any search through the
    // rows.
    if (!inserted(rec))
        return -1;
    // Walks through the records (CMA_NEXT, the program's own chains) ask
    // for the row after the one found last.
    const std::size_t n = rows_.size();
    // With hint_ at 5, rows 6, 5 and 4 are tried in that order. With hint_ at 0, the last
    // candidate wraps to the largest size_t and fails the h < n test. The hint need not be reset
    // when rows move, because a candidate counts only if it holds the record.
    for (std::size_t h : {hint_ + 1, hint_, hint_ - 1})
        if (h < n && rows_[h] == rec) {
            hint_ = h;
            return static_cast<int>(h);
        }
    auto it = std::find(rows_.begin(), rows_.end(), rec);
    // A record can be marked inserted and not be in rows_ yet: insertRecords marks its batch
    // first. Asked for such a record, this gives -1.
    if (it == rows_.end())
        return -1;
    hint_ = static_cast<std::size_t>(it - rows_.begin());
    return static_cast<int>(hint_);
}

PFIELDINFO Container::field(int column) const
{
    return column >= 0 && static_cast<std::size_t>(column) < shown_.size() ? shown_[static_cast<std::size_t>(column)]
                                                                           : nullptr;
}

QString Container::cellText(PMINIRECORDCORE rec, PFIELDINFO fi) const
{
    if (!rec || !fi || !(fi->flData & CFA_STRING))
        return QString();
    auto it = records_.find(rec);
    // The whole pointer must lie inside the record's block. Subtracting, rather than adding to
    // offStruct, keeps a huge offset from wrapping round. With 8-byte pointers and a block of 64
    // bytes, offset 56 leaves 8 and is read, while offset 60 leaves 4 and gives an empty text.
    if (it == records_.end() || fi->offStruct > it->second.bytes || it->second.bytes - fi->offStruct < sizeof(PSZ))
        return QString();
    PSZ psz = nullptr;
    // Copied bytewise because the program chooses offStruct, which need not be aligned for a
    // pointer.
    std::memcpy(&psz, reinterpret_cast<const char *>(rec) + fi->offStruct, sizeof psz);
    return psz ? textFromBytes(psz, static_cast<qsizetype>(std::strlen(psz))) : QString();
}

int Container::splitColumn() const
{
    if (!info_.pFieldInfoLast || info_.xVertSplitbar < 0)
        return -1;
    // The last shown column up to pFieldInfoLast.
    int split = -1;
    // The result counts shown columns, not inserted ones. For columns A, B (invisible) and C with
    // pFieldInfoLast at B, the split stands right of A, so the answer is 0. If no column up to
    // pFieldInfoLast is shown, it stays -1.
    for (PFIELDINFO fi : columns_) {
        if (shownField(fi))
            ++split;
        if (fi == info_.pFieldInfoLast)
            return split;
    }
    // Reached when pFieldInfoLast is allocated but not inserted, which setInfo allows.
    return -1;
}

// Hands the work over once: the flag and the list are reset here, so a second call gives an empty
// list until something new comes in. When *all is set, the result is a copy of the current rows.
std::vector<PMINIRECORDCORE> Container::takeUnmeasured(bool *all)
{
    *all = measureAll_;
    measureAll_ = false;
    if (*all) {
        unmeasured_.clear();
        return rows_;
    }
    return std::exchange(unmeasured_, {});
}

void Container::measureAll()
{
    // The flag covers every row, so single records are no longer listed until takeUnmeasured
    // clears it.
    measureAll_ = true;
    unmeasured_.clear();
}

// Notes a record for measuring. With 100 rows the list may grow to 1125 entries; the next call
// finds more than 1124 and switches to measuring everything. A record may be listed more than
// once.
void Container::unmeasured(PMINIRECORDCORE rec)
{
    if (measureAll_)
        return;
    // A view that is never drawn does not collect without bound.
    if (unmeasured_.size() > rows_.size() + 1024)
        measureAll();
    else
        unmeasured_.push_back(rec);
}

// Clamped at 0 because a negative value would mean that there is no split bar, and dragging it far
// left must not remove it.
void Container::splitMoved(LONG x) { info_.xVertSplitbar = std::max<LONG>(0, x); }

int Container::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int Container::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant Container::data(const QModelIndex &index, int role) const
{
    PFIELDINFO fi = field(index.column());
    if (!fi)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return cellText(record(index.row()), fi);
    case Qt::TextAlignmentRole: return QVariant::fromValue(alignment(fi->flData));
    default: return QVariant();
    }
}

QVariant Container::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headings have texts; a vertical section ends as a null field and gives an
    // empty QVariant.
    PFIELDINFO fi = orientation == Qt::Horizontal ? field(section) : nullptr;
    if (!fi)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        const auto *title = static_cast<const char *>(fi->pTitleData);
        return title ? textFromBytes(title, static_cast<qsizetype>(std::strlen(title))) : QString();
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(alignment(fi->flTitle));
    default: return QVariant();
    }
}

Qt::ItemFlags Container::flags(const QModelIndex &index) const
{
    // Read-only: nothing is edited in place.
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren) : Qt::NoItemFlags;
}

MRESULT Container::message(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Covers the whole dispatch, because changing rows, columns or emphasis can make the view call
    // viewEmphasis() before the handler returns.
    Quiet quiet(quiet_);
    switch (msg) {
    case CM_ALLOCRECORD: return allocRecords(LONGFROMMP(mp1), LONGFROMMP(mp2));
    case CM_FREERECORD: return MRFROMLONG(freeRecords(static_cast<PMINIRECORDCORE *>(mp1), SHORT1FROMMP(mp2)));
    case CM_INSERTRECORD:
        return MRFROMLONG(insertRecords(static_cast<PMINIRECORDCORE>(mp1), static_cast<const RECORDINSERT *>(mp2)));
    case CM_REMOVERECORD:
        return MRFROMLONG(static_cast<ULONG>(
            removeRecords(static_cast<PMINIRECORDCORE *>(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2))));
    case CM_QUERYRECORD: return queryRecord(static_cast<PMINIRECORDCORE>(mp1), SHORT1FROMMP(mp2));
    case CM_SETRECORDEMPHASIS:
        return MRFROMLONG(setEmphasis(static_cast<PMINIRECORDCORE>(mp1), SHORT1FROMMP(mp2) != 0, SHORT2FROMMP(mp2)));
    case CM_QUERYRECORDEMPHASIS: return queryEmphasis(mp1, SHORT1FROMMP(mp2));
    case CM_INVALIDATERECORD:
        return MRFROMLONG(invalidateRecords(static_cast<PMINIRECORDCORE *>(mp1), SHORT1FROMMP(mp2)));
    case CM_SETCNRINFO: return MRFROMLONG(setInfo(static_cast<const CNRINFO *>(mp1), LONGFROMMP(mp2)));
    case CM_QUERYCNRINFO: return MRFROMLONG(queryInfo(static_cast<CNRINFO *>(mp1), SHORT1FROMMP(mp2)));
    case CM_ALLOCDETAILFIELDINFO: return allocFields(SHORT1FROMMP(mp1));
    case CM_INSERTDETAILFIELDINFO:
        return MRFROMLONG(insertFields(static_cast<PFIELDINFO>(mp1), static_cast<const FIELDINFOINSERT *>(mp2)));
    case CM_REMOVEDETAILFIELDINFO:
        return MRFROMLONG(
            static_cast<ULONG>(removeFields(static_cast<PFIELDINFO *>(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2))));
    default: return nullptr;
    }
}

// Allocates count zeroed records with extra bytes behind each, chained through preccNextRecord
// with null at the end, and returns the first. The chain can go straight to CM_INSERTRECORD. The
// records belong to the container but are not shown yet.
MRESULT Container::allocRecords(ULONG extra, ULONG count)
{
    if (count == 0 || count > kMaxCount || extra > kMaxExtra) {
        fail();
        return nullptr;
    }
    const std::size_t bytes = sizeof(MINIRECORDCORE) + extra;
    // For example, 65,535 records of 1,024 bytes in total come to 67,107,840 and pass under the
    // limit of 67,108,864; at 1,025 bytes each they do not.
    if (bytes * count > kMaxBlock) {
        fail(PMERR_INSUFFICIENT_MEMORY);
        return nullptr;
    }
    std::vector<PMINIRECORDCORE> made;
    made.reserve(count);
    for (ULONG i = 0; i < count; ++i) {
        void *p = ::operator new(bytes, std::nothrow);
        if (!p) {
            for (PMINIRECORDCORE r : made)
                ::operator delete(r);
            fail(PMERR_INSUFFICIENT_MEMORY);
            return nullptr;
        }
        std::memset(p, 0, bytes);
        auto *rec = static_cast<PMINIRECORDCORE>(p);
        // cb leaves out the extra bytes. The true size of the block is kept in Rec::bytes, which
        // cellText checks offsets against.
        rec->cb = sizeof(MINIRECORDCORE);
        if (!made.empty())
            made.back()->preccNextRecord = rec;
        made.push_back(rec);
    }
    // Registered only after every allocation has succeeded, so running out of memory halfway
    // leaves records_ as it was.
    records_.reserve(records_.size() + count);
    for (PMINIRECORDCORE rec : made)
        records_.emplace(rec, Rec{bytes, false});
    return made.front();
}

void Container::freeRecord(PMINIRECORDCORE rec)
{
    records_.erase(rec);
    ::operator delete(rec);
}

BOOL Container::freeRecords(PMINIRECORDCORE *recs, ULONG count)
{
    if (!recs || count == 0)
        return fail();
    // Checks the whole list before freeing anything: one bad entry fails the call with all records
    // still allocated.
    std::unordered_set<PMINIRECORDCORE> named;
    named.reserve(count);
    for (ULONG i = 0; i < count; ++i) {
        auto it = records_.find(recs[i]);
        // Inserted records are removed first; one named twice would be freed twice.
        if (it == records_.end() || it->second.inserted || !named.insert(recs[i]).second)
            return fail();
    }
    for (ULONG i = 0; i < count; ++i)
        freeRecord(recs[i]);
    return TRUE;
}

// Inserts a chain of cRecordsInsert records and returns the number of rows afterwards, or 0 on
// failure, when nothing is inserted. A parent record is refused, since the rows form no tree.
ULONG Container::insertRecords(PMINIRECORDCORE first, const RECORDINSERT *ri)
{
    if (!first || !ri || ri->cRecordsInsert == 0 || ri->pRecordParent) {
        fail();
        return 0;
    }
    // The records are taken along preccNextRecord now and never again: the
    // program may link them its own way once they are in.
    std::vector<PMINIRECORDCORE> batch;
    // cRecordsInsert is the program's number and may be far too large; a valid chain cannot be
    // longer than the number of allocated records.
    batch.reserve(std::min<std::size_t>(ri->cRecordsInsert, records_.size()));
    bool ok = true;
    PMINIRECORDCORE p = first;
    for (ULONG i = 0; i < ri->cRecordsInsert; ++i) {
        // The lookup comes before p is read, so a chain that is too short and ends in null fails
        // here instead of being followed.
        auto it = records_.find(p);
        // Marked on the way, so that a chain that comes back to a record ends here.
        if (it == records_.end() || it->second.inserted) {
            ok = false;
            break;
        }
        it->second.inserted = true;
        batch.push_back(p);
        p = p->preccNextRecord;
    }
    std::size_t pos = rows_.size();
    if (ok && ri->pRecordOrder == CMA_FIRST) {
        pos = 0;
    } else if (ok && ri->pRecordOrder != CMA_END) {
        // The new records go behind the named one: if it is in row 2, pos is 3, and a batch of two
        // takes rows 3 and 4. Naming a record of the batch itself fails, as it has no row yet.
        const int behind = rowOf(static_cast<PMINIRECORDCORE>(ri->pRecordOrder));
        ok = behind >= 0;
        pos = static_cast<std::size_t>(behind + 1);
    }
    // Takes back the marks set on the way, so the same records can be inserted by a later, correct
    // call.
    if (!ok) {
        for (PMINIRECORDCORE rec : batch)
            records_[rec].inserted = false;
        fail();
        return 0;
    }
    // Qt wants the last new row inclusive, hence the -1. The batch holds at least one record here,
    // because a count of 0 was refused above.
    beginInsertRows(QModelIndex(), static_cast<int>(pos), static_cast<int>(pos + batch.size() - 1));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(pos), batch.begin(), batch.end());
    endInsertRows();
    // Records that come selected or with the cursor keep it, the last of
    // them where several do.
    PMINIRECORDCORE selected = nullptr, cursored = nullptr;
    // If A and C of a batch A, B, C come selected, A loses the bit when C is reached. setEmphasis
    // then takes the selection from rows that were there before. It runs after endInsertRows,
    // because the view can only show emphasis on a row it knows.
    for (PMINIRECORDCORE rec : batch) {
        unmeasured(rec);
        for (auto [bit, last] : {std::pair{CRA_SELECTED, &selected}, std::pair{CRA_CURSORED, &cursored}})
            if (rec->flRecordAttr & bit) {
                if (*last)
                    (*last)->flRecordAttr &= ~bit;
                *last = rec;
            }
    }
    if (selected)
        setEmphasis(selected, true, CRA_SELECTED);
    if (cursored)
        setEmphasis(cursored, true, CRA_CURSORED);
    return static_cast<ULONG>(rows_.size());
}

// Takes records out of the rows and returns how many remain, or -1 on failure. A count of 0 means
// all of them. With CMA_FREE they are freed too; otherwise they stay allocated and can be inserted
// again.
LONG Container::removeRecords(PMINIRECORDCORE *recs, ULONG count, ULONG flags)
{
    // Selection and cursor belong to a row on show, so a removed record loses both; its other
    // attribute bits stay.
    constexpr ULONG kShown = CRA_SELECTED | CRA_CURSORED;
    if (count == 0) {
        beginResetModel();
        std::vector<PMINIRECORDCORE> gone;
        // The rows are emptied within the model reset and the records freed after it, so the model
        // never holds a pointer to a freed record.
        gone.swap(rows_);
        endResetModel();
        for (PMINIRECORDCORE rec : gone) {
            rec->flRecordAttr &= ~kShown;
            records_[rec].inserted = false;
            if (flags & CMA_FREE)
                freeRecord(rec);
        }
        measureAll();
        return 0;
    }
    if (!recs) {
        fail();
        return -1;
    }
    // All rows are looked up before the first one goes, so an unknown record fails the call with
    // nothing removed.
    std::vector<int> at;
    at.reserve(count);
    for (ULONG i = 0; i < count; ++i) {
        const int row = rowOf(recs[i]);
        if (row < 0) {
            fail();
            return -1;
        }
        at.push_back(row);
    }
    // Sorting brings neighbours together, and unique lets a record named twice be removed once.
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    // Runs of neighbouring rows go at once, from the bottom up.
    std::vector<PMINIRECORDCORE> gone;
    gone.reserve(at.size());
    // For rows 2, 3, 4 and 7 the first pass removes 7 and the second 2 to 4. Going upwards, the
    // row numbers still waiting in at stay valid.
    for (std::size_t end = at.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && at[begin - 1] == at[begin] - 1)
            --begin;
        const int top = at[begin], bottom = at[end - 1];
        beginRemoveRows(QModelIndex(), top, bottom);
        gone.insert(gone.end(), rows_.begin() + top, rows_.begin() + bottom + 1);
        rows_.erase(rows_.begin() + top, rows_.begin() + bottom + 1);
        endRemoveRows();
        end = begin;
    }
    // Freed only after every run has left rows_, since the view may ask the model for data between
    // the runs.
    for (PMINIRECORDCORE rec : gone) {
        rec->flRecordAttr &= ~kShown;
        records_[rec].inserted = false;
        if (flags & CMA_FREE)
            freeRecord(rec);
    }
    return static_cast<LONG>(rows_.size());
}

// Steps by the order of the rows, not by preccNextRecord, which the program may have relinked. For
// CMA_FIRST and CMA_LAST, rec is ignored.
PMINIRECORDCORE Container::queryRecord(PMINIRECORDCORE rec, USHORT cmd) const
{
    if (cmd == code(CMA_FIRST))
        return rows_.empty() ? nullptr : rows_.front();
    if (cmd == code(CMA_LAST))
        return rows_.empty() ? nullptr : rows_.back();
    if (cmd != code(CMA_NEXT) && cmd != code(CMA_PREV)) {
        fail();
        return nullptr;
    }
    const int row = rowOf(rec);
    if (row < 0) {
        fail();
        return nullptr;
    }
    // Stepping past the first or last row gives null without setting an error, so a walk simply
    // ends there.
    return record(cmd == code(CMA_NEXT) ? row + 1 : row - 1);
}

BOOL Container::setEmphasis(PMINIRECORDCORE rec, bool on, ULONG bits)
{
    if (!rec) {
        // The container as a whole has only source emphasis.
        if (bits & ~CRA_SOURCE)
            return fail();
        // Repaints only when the state really changes; repeating the same emphasis costs nothing.
        if ((bits & CRA_SOURCE) && source_ != on) {
            source_ = on;
            if (view_)
                view_->viewport()->update();
        }
        return TRUE;
    }
    if (!records_.count(rec))
        return fail();
    // One record at a time is selected, one has the cursor.
    if (on)
        for (ULONG one : {CRA_SELECTED, CRA_CURSORED})
            if (bits & one)
                for (PMINIRECORDCORE other : rows_)
                    if (other != rec && (other->flRecordAttr & one)) {
                        other->flRecordAttr &= ~one;
                        if (view_)
                            view_->showEmphasis(rowOf(other), one);
                    }
    // Bits other than selection and cursor are simply stored in the record, and several records
    // may carry them at once.
    const ULONG before = rec->flRecordAttr;
    rec->flRecordAttr = on ? (before | bits) : (before & ~bits);
    const int row = rowOf(rec);
    if (view_ && row >= 0)
        view_->showEmphasis(row, bits);
    return TRUE;
}

// Finds the next row after start that has all the given bits. A program gets every match by
// starting with CMA_FIRST and passing each result back in; start itself is not looked at again.
PMINIRECORDCORE Container::queryEmphasis(PVOID start, ULONG bits) const
{
    std::size_t from = 0;
    // Compared as a full pointer, not through code(), because this parameter otherwise carries a
    // record's address.
    if (start != CMA_FIRST) {
        const int row = rowOf(static_cast<PMINIRECORDCORE>(start));
        if (row < 0) {
            fail();
            return nullptr;
        }
        from = static_cast<std::size_t>(row) + 1;
    }
    // Without this, a mask of 0 would match every record.
    if (bits == 0)
        return nullptr;
    // Every bit must be set: asking for CRA_SELECTED and CRA_CURSORED together finds only a record
    // that has both.
    for (std::size_t i = from; i < rows_.size(); ++i)
        if ((rows_[i]->flRecordAttr & bits) == bits)
            return rows_[i];
    return nullptr;
}

BOOL Container::invalidateRecords(PMINIRECORDCORE *recs, ULONG count)
{
    if (!recs || count == 0) {
        measureAll();
        // With no rows or no shown columns there is no valid index to build the range from.
        if (!rows_.empty() && !shown_.empty())
            emit dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1));
        return TRUE;
    }
    // The rows are collected first, so an unknown record fails the call before any change is
    // announced.
    std::vector<int> at;
    for (ULONG i = 0; i < count; ++i) {
        const int row = rowOf(recs[i]);
        if (row < 0)
            return fail();
        at.push_back(row);
    }
    // Cell by cell: the view redraws a changed range whole, a cell alone.
    for (std::size_t i = 0; i < at.size(); ++i) {
        unmeasured(recs[i]);
        for (int c = 0; c < columnCount({}); ++c)
            emit dataChanged(index(at[i], c), index(at[i], c));
    }
    return TRUE;
}

BOOL Container::setInfo(const CNRINFO *ci, ULONG mask)
{
    if (!ci)
        return fail();
    // Checked before any field is stored, so a refused call changes nothing. Null is accepted and
    // takes the split away; the column has to be allocated, but not yet inserted.
    if ((mask & CMA_PFIELDINFOLAST) && ci->pFieldInfoLast && !fields_.count(ci->pFieldInfoLast))
        return fail();
    if (mask & CMA_PSORTRECORD)
        info_.pSortRecord = ci->pSortRecord;
    if (mask & CMA_FLWINDOWATTR)
        info_.flWindowAttr = ci->flWindowAttr;
    if (mask & CMA_PFIELDINFOLAST)
        info_.pFieldInfoLast = ci->pFieldInfoLast;
    if (mask & CMA_XVERTSPLITBAR)
        info_.xVertSplitbar = ci->xVertSplitbar;
    if (mask & CMA_LINESPACING)
        info_.cyLineSpacing = ci->cyLineSpacing;
    if (mask & CMA_CXTREELINE)
        info_.cxTreeLine = ci->cxTreeLine;
    // The title is the window's text, which the accessible name follows
    // unless the program gave the container a name of its own.
    if (mask & CMA_CNRTITLE)
        WinSetWindowText(hwnd_, ci->pszCnrTitle ? ci->pszCnrTitle : "");
    if (view_)
        view_->settingsChanged();
    return TRUE;
}

// Fills the caller's CNRINFO and returns the bytes written. Only the first cb bytes are copied, so
// a caller with a shorter structure gets just its front part.
ULONG Container::queryInfo(CNRINFO *out, ULONG cb)
{
    if (!out || cb == 0)
        return 0;
    CNRINFO ci = info_;
    ci.cb = sizeof ci;
    const LONG len = WinQueryWindowTextLength(hwnd_);
    // The title handed out points into title_. It holds until the next query refills the buffer or
    // the container goes, so the program must copy what it wants to keep.
    title_.assign(static_cast<std::size_t>(len) + 1, '\0');
    WinQueryWindowText(hwnd_, len + 1, title_.data());
    ci.pszCnrTitle = len > 0 ? title_.data() : nullptr;
    ci.cRecords = static_cast<ULONG>(rows_.size());
    // Counts all inserted columns, hidden ones included: three inserted with one invisible still
    // give 3.
    ci.cFields = static_cast<ULONG>(columns_.size());
    const ULONG n = std::min<ULONG>(cb, sizeof ci);
    std::memcpy(out, &ci, n);
    return n;
}

// Works as allocRecords does for records: a chain through pNextFieldInfo, registered as not
// inserted once all of it exists.
MRESULT Container::allocFields(ULONG count)
{
    if (count == 0 || count > kMaxCount) {
        fail();
        return nullptr;
    }
    std::vector<PFIELDINFO> made;
    made.reserve(count);
    for (ULONG i = 0; i < count; ++i) {
        auto *fi = new (std::nothrow) FIELDINFO{};
        if (!fi) {
            for (PFIELDINFO f : made)
                delete f;
            fail(PMERR_INSUFFICIENT_MEMORY);
            return nullptr;
        }
        fi->cb = sizeof(FIELDINFO);
        if (!made.empty())
            made.back()->pNextFieldInfo = fi;
        made.push_back(fi);
    }
    for (PFIELDINFO fi : made)
        fields_.emplace(fi, false);
    return made.front();
}

ULONG Container::insertFields(PFIELDINFO first, const FIELDINFOINSERT *fii)
{
    if (!first || !fii || fii->cFieldInfoInsert == 0) {
        fail();
        return 0;
    }
    std::vector<PFIELDINFO> batch;
    bool ok = true;
    PFIELDINFO p = first;
    for (ULONG i = 0; i < fii->cFieldInfoInsert; ++i) {
        // Marks columns on the way as insertRecords does, so a null, a foreign pointer or a chain
        // that loops back ends the walk as a failure.
        auto it = fields_.find(p);
        if (it == fields_.end() || it->second) {
            ok = false;
            break;
        }
        it->second = true;
        batch.push_back(p);
        p = p->pNextFieldInfo;
    }
    auto pos = columns_.end();
    if (ok && fii->pFieldInfoOrder == CMA_FIRST) {
        pos = columns_.begin();
    } else if (ok && fii->pFieldInfoOrder != CMA_END) {
        // A column of the batch itself is not in columns_ yet, so naming it as the place to insert
        // fails.
        pos = std::find(columns_.begin(), columns_.end(), static_cast<PFIELDINFO>(fii->pFieldInfoOrder));
        ok = pos != columns_.end();
        if (ok)
            ++pos;
    }
    if (!ok) {
        for (PFIELDINFO fi : batch)
            fields_[fi] = false;
        fail();
        return 0;
    }
    columns_.insert(pos, batch.begin(), batch.end());
    columnsChanged();
    return static_cast<ULONG>(columns_.size());
}

// Returns the number of columns left, or -1 on failure; a count of 0 removes all. Once registered,
// a column is deleted only here with CMA_FREE or together with the container.
LONG Container::removeFields(PFIELDINFO *fields, ULONG count, ULONG flags)
{
    std::vector<PFIELDINFO> gone;
    if (count == 0) {
        gone.swap(columns_);
    } else {
        if (!fields) {
            fail();
            return -1;
        }
        // A first pass only checks, so one unknown column leaves them all in place.
        for (ULONG i = 0; i < count; ++i)
            if (std::find(columns_.begin(), columns_.end(), fields[i]) == columns_.end()) {
                fail();
                return -1;
            }
        for (ULONG i = 0; i < count; ++i) {
            auto it = std::find(columns_.begin(), columns_.end(), fields[i]);
            // A column named twice passed the check above but is already gone the second time, and
            // is skipped.
            if (it != columns_.end()) {
                gone.push_back(*it);
                columns_.erase(it);
            }
        }
    }
    // The split must not refer to a column that is out of the list and may be deleted below.
    if (std::find(gone.begin(), gone.end(), info_.pFieldInfoLast) != gone.end())
        info_.pFieldInfoLast = nullptr;
    // Must come before the deletes: it rebuilds shown_, which still holds the removed columns
    // until then.
    columnsChanged();
    for (PFIELDINFO fi : gone) {
        fields_[fi] = false;
        if (flags & CMA_FREE) {
            fields_.erase(fi);
            delete fi;
        }
    }
    return static_cast<LONG>(columns_.size());
}

// shown_ is rebuilt only here, so the model's columns follow a change the program makes to flData
// or pTitleData in place only after the next insertion or removal of columns.
void Container::columnsChanged()
{
    beginResetModel();
    shown_.clear();
    for (PFIELDINFO fi : columns_)
        if (shownField(fi))
            shown_.push_back(fi);
    endResetModel();
    measureAll();
    if (view_) {
        // The reset makes the view drop its selection and current cell; the attribute bits in the
        // records still hold both, so they are put back from there.
        view_->restoreEmphasis();
        view_->columnsChanged();
    }
}

// The view reports each change of selection or cursor here. The record's bit is always brought
// into line, but only a real change made outside a CM_ message is noted for the owner.
void Container::viewEmphasis(int row, ULONG bit, bool on)
{
    PMINIRECORDCORE rec = record(row);
    if (!rec)
        return;
    const ULONG before = rec->flRecordAttr;
    rec->flRecordAttr = on ? (before | bit) : (before & ~bit);
    if (quiet_ || before == rec->flRecordAttr)
        return;
    // One entry per record collects the changed bits. If the user goes from A to B and back to A
    // before the message is handled, both masks toggle back to 0 and the owner hears nothing.
    auto it =
        std::find_if(pendingEmphasis_.begin(), pendingEmphasis_.end(), [rec](const auto &p) { return p.first == rec; });
    if (it == pendingEmphasis_.end())
        pendingEmphasis_.emplace_back(rec, bit);
    else
        it->second ^= bit;  // back where it was: nothing to tell
    // One posted message serves all changes collected until it is handled.
    if (!emphasisPosted_) {
        emphasisPosted_ = true;
        postNotify(CN_EMPHASIS, 0, nullptr);
    }
}

void Container::postEnter(PMINIRECORDCORE rec, bool key) { postNotify(CN_ENTER, key ? TRUE : FALSE, rec); }

void Container::postNotify(USHORT what, USHORT flag, PMINIRECORDCORE rec)
{
    // Packs the code and flag into mp1 and the record into mp2; sendPosted takes them apart in the
    // same order.
    WinPostMsg(hwnd_, kPostedNotify, MPFROM2SHORT(what, flag), MPFROMP(rec));
}

void Container::sendPosted(MPARAM mp1, MPARAM mp2)
{
    switch (SHORT1FROMMP(mp1)) {
    case CN_EMPHASIS: flushEmphasis(); break;
    case CN_ENTER: {
        auto *rec = static_cast<PMINIRECORDCORE>(mp2);
        // The record may have been removed while the message was queued, so it is checked now. The
        // owner is still told, with a null record. The structure lives on the stack and is valid
        // only during the call.
        NOTIFYRECORDENTER n{hwnd_, SHORT2FROMMP(mp1), inserted(rec) ? rec : nullptr};
        notifyOwner(hwnd_, CN_ENTER, MPFROMP(&n));
        break;
    }
    default: break;
    }
}

void Container::flushEmphasis()
{
    // The flag and list are reset before anyone is called, so changes that occur during the
    // notifications post a message of their own.
    emphasisPosted_ = false;
    auto pending = std::exchange(pendingEmphasis_, {});
    // Records that lost the selection are reported before the one that got it.
    std::stable_partition(pending.begin(), pending.end(),
                          [](const auto &p) { return !(p.first->flRecordAttr & CRA_SELECTED); });
    const QPointer<Container> self(this);
    for (const auto &[rec, mask] : pending) {
        // The owner may remove records, or destroy the container, on the way.
        if (!self)
            return;
        // A mask of 0 is a change that was undone before it was sent.
        if (!mask || !inserted(rec))
            continue;
        NOTIFYRECORDEMPHASIS n{hwnd_, rec, mask};
        notifyOwner(hwnd_, CN_EMPHASIS, MPFROMP(&n));
    }
}

// The message is sent, not posted, so the owner has handled it on return and its answer comes
// back; DM_DRAGOVER passes that answer on.
MRESULT notifyOwner(HWND hwnd, USHORT code, MPARAM mp2)
{
    // A window with no owner, or owned by the desktop or object window, reports to its parent
    // instead.
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    if (!owner || owner == HWND_DESKTOP || owner == HWND_OBJECT)
        owner = WinQueryWindow(hwnd, QW_PARENT);
    return WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(WinQueryWindowUShort(hwnd, QWS_ID), code), mp2);
}

}  // namespace qxp::cnr

namespace {

using qxp::cnr::Container;
using qxp::cnr::View;

// Containers by window; each is used only on its window's thread.
std::mutex gLock;
std::map<HWND, std::unique_ptr<Container>> gContainers;

// The lock covers only the map; the pointer is used after it is released. With make false, a
// window whose container is already destroyed gets null and no new one.
Container *containerOf(HWND hwnd, bool make)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gContainers.find(hwnd);
    if (it != gContainers.end())
        return it->second.get();
    if (!make)
        return nullptr;
    return (gContainers[hwnd] = std::make_unique<Container>(hwnd)).get();
}

// Null when the window has no widget or the widget is not a View, so callers must test it.
View *viewOf(HWND hwnd) { return dynamic_cast<View *>(qxp::windowWidget(hwnd)); }

// The record under a point of the container, window coordinates.
PMINIRECORDCORE recordAt(HWND hwnd, LONG x, LONG y)
{
    View *v = viewOf(hwnd);
    return v ? v->recordAt(x, y) : nullptr;
}

MRESULT fnContainer(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    // The widget's creation hook asks for the container too; whichever comes first makes it, and
    // the other finds it.
    case WM_CREATE: containerOf(hwnd, true); return MRFROMLONG(FALSE);
    case WM_DESTROY: {
        // Declared outside the locked block so that the container is destroyed after the lock is
        // released and after the view has been detached from it. The lock is not recursive, so a
        // lookup from the destructor under it would deadlock.
        std::unique_ptr<Container> c;
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gContainers.find(hwnd);
            if (it == gContainers.end())
                return nullptr;
            c = std::move(it->second);
            gContainers.erase(it);
        }
        if (View *v = viewOf(hwnd))
            v->detach();
        return nullptr;
    }
    case WM_SETFOCUS:
        qxp::cnr::notifyOwner(hwnd, SHORT1FROMMP(mp2) ? CN_SETFOCUS : CN_KILLFOCUS, MPFROMHWND(hwnd));
        return nullptr;
    case WM_CONTEXTMENU: {
        // From the pointer, the record under it; from the keyboard, the cursor's.
        PMINIRECORDCORE rec = nullptr;
        if (SHORT1FROMMP(mp2))
            rec = recordAt(hwnd, SHORT1FROMMP_SIGNED(mp1), SHORT2FROMMP_SIGNED(mp1));
        else if (View *v = viewOf(hwnd))
            rec = v->cursorRecord();
        qxp::cnr::notifyOwner(hwnd, CN_CONTEXTMENU, MPFROMP(rec));
        return MRFROMLONG(TRUE);
    }
    case DM_DRAGOVER:
    case DM_DRAGLEAVE:
    case DM_DROP: {
        auto *info = static_cast<PDRAGINFO>(PVOIDFROMMP(mp1));
        CNRDRAGINFO cdi{info, nullptr};
        // The structure must be made accessible before its fields are read. If that fails, the
        // owner is still notified, with a null record.
        if (info && DrgAccessDraginfo(info)) {
            POINTL pt{info->xDrop, info->yDrop};
            // The drop position is in desktop coordinates, while recordAt expects those of the
            // window.
            WinMapWindowPoints(HWND_DESKTOP, hwnd, &pt, 1);
            cdi.pRecord = recordAt(hwnd, pt.x, pt.y);
        }
        const USHORT code = msg == DM_DRAGOVER ? CN_DRAGOVER : msg == DM_DROP ? CN_DROP : CN_DRAGLEAVE;
        const MRESULT r = qxp::cnr::notifyOwner(hwnd, code, MPFROMP(&cdi));
        // Only the answer to a drag over matters, as it tells whether a drop is possible.
        return msg == DM_DRAGOVER ? r : nullptr;
    }
    case WM_CHAR: {
        // The keys the widget acts on are handled; the others go on to the owner.
        const CHRMSG c = CHARMSGFROMMP(mp1, mp2);
        if (!(c.fs & KC_VIRTUALKEY))
            return MRFROMLONG(FALSE);
        switch (c.vkey) {
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
        case VK_PAGEUP:
        case VK_PAGEDOWN:
        case VK_NEWLINE:
        case VK_ENTER:
        case VK_SPACE: return MRFROMLONG(TRUE);
        // VK_F1 + 9 is F10, so Shift+F10, the usual context menu key, counts as handled; F10 alone
        // does not.
        default: return MRFROMLONG(c.vkey == VK_F1 + 9 && (c.fs & KC_SHIFT));
        }
    }
    case qxp::cnr::kPostedNotify:
        if (Container *c = containerOf(hwnd, false))
            c->sendPosted(mp1, mp2);
        return nullptr;
    // The widget handles the pointer; clicks are not handed on to the parent.
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1CLICK:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON2CLICK:
    case WM_BUTTON2DBLCLK: return MRFROMLONG(TRUE);
    default:
        if (msg >= CM_ALLOCRECORD && msg <= CM_REMOVEDETAILFIELDINFO) {
            Container *c = containerOf(hwnd, false);
            if (!c)
                return nullptr;
            const MRESULT r = c->message(msg, mp1, mp2);
            // What changed is laid out now, with the presentation parameters
            // the program set beforehand.
            const bool query = msg == CM_QUERYRECORD || msg == CM_QUERYRECORDEMPHASIS || msg == CM_QUERYCNRINFO;
            // Queries change nothing that would need a new layout, so they skip the sync and stay
            // cheap in long walks through the records.
            if (View *v = query ? nullptr : viewOf(hwnd))
                v->sync();
            return r;
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

namespace qxp {

void registerContainerClass()
{
    WindowClassHooks hooks;
    hooks.createWidget = [](HWND hwnd, QWidget *parent) -> QWidget * {
        auto *view = new View(hwnd, parent);
        // Makes the container if WM_CREATE has not yet done so, so the widget always starts with
        // one attached.
        view->attach(containerOf(hwnd, true));
        return view;
    };
    // The title line shows the window text, so a new text has to reach the view through the
    // container.
    hooks.setText = [](HWND hwnd, const std::string &) {
        if (Container *c = containerOf(hwnd, false))
            c->titleChanged();
    };
    registerWidgetClass(WC_CONTAINER, fnContainer, 0, 0, hooks);
}

}  // namespace qxp
