// Entry fields: one line of text on a line edit. The text is the window
// text, kept as the bytes the program gave until the user edits it; the
// limit counts those bytes and cuts a longer text where a character starts.
#include "controls.h"

#include "gpifont.h"
#include "text.h"
#include "wininternal.h"

#include <QLineEdit>
#include <QValidator>

#include <map>
#include <mutex>
#include <string>

namespace {

constexpr ULONG kEdited = 0x03F2u;  // the widget's: the user changed the text

struct Entry {
    std::string bytes;  // the program's text, as long as the widget shows it
    std::size_t limit = 32;
    bool changed = false;
};

std::mutex gLock;
std::map<HWND, Entry> gEntries;

// At most limit bytes, not ending inside a UTF-8 sequence.
std::string cut(const std::string &s, std::size_t limit)
{
    if (s.size() <= limit)
        return s;
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0u) == 0x80u)
        --n;
    return s.substr(0, n);
}

std::size_t limitOf(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gEntries.find(hwnd);
    return it == gEntries.end() ? 32 : it->second.limit;
}

// What the user types may not take the text past the limit.
class ByteLimit : public QValidator {
public:
    explicit ByteLimit(HWND hwnd, QObject *parent) : QValidator(parent), hwnd_(hwnd) {}
    State validate(QString &input, int &) const override
    {
        return static_cast<std::size_t>(qxp::bytesFromText(input).size()) <= limitOf(hwnd_) ? Acceptable : Invalid;
    }

private:
    HWND hwnd_;
};

class EntryWidget : public QLineEdit {
public:
    EntryWidget(HWND hwnd, QWidget *parent) : QLineEdit(parent), hwnd_(hwnd)
    {
        qxp::markControl(this, qxp::ControlKind::Entry);
        const ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
        setFrame((style & ES_MARGIN) != 0);
        setReadOnly((style & ES_READONLY) != 0);
        setValidator(new ByteLimit(hwnd, this));
        setFont(qxp::windowFont(hwnd));
        connect(this, &QLineEdit::textEdited, this, [this] { WinPostMsg(hwnd_, kEdited, nullptr, nullptr); });
    }

private:
    HWND hwnd_;
};

EntryWidget *widgetOf(HWND hwnd) { return dynamic_cast<EntryWidget *>(qxp::windowWidget(hwnd)); }

// Shows bytes in the widget; no signal of the user's comes of it.
void show(HWND hwnd, const std::string &bytes)
{
    if (EntryWidget *w = widgetOf(hwnd)) {
        const QString s = qxp::textFromBytes(bytes);
        if (w->text() != s)
            w->setText(s);
    }
}

std::string textOf(HWND hwnd)
{
    std::string bytes;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gEntries.find(hwnd);
        if (it == gEntries.end())
            return std::string();
        bytes = it->second.bytes;
    }
    EntryWidget *w = widgetOf(hwnd);
    if (!w || w->text() == qxp::textFromBytes(bytes))
        return bytes;
    const QByteArray typed = qxp::bytesFromText(w->text());
    return std::string(typed.constData(), static_cast<std::size_t>(typed.size()));
}

void setText(HWND hwnd, const std::string &text)
{
    std::string shown;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gEntries.find(hwnd);
        if (it == gEntries.end())
            return;
        it->second.bytes = cut(text, it->second.limit);
        shown = it->second.bytes;
    }
    show(hwnd, shown);
}

MRESULT fnEntryField(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: {
        const auto *cs = static_cast<const CREATESTRUCT *>(PVOIDFROMMP(mp2));
        {
            std::lock_guard<std::mutex> guard(gLock);
            gEntries[hwnd] = Entry{};
        }
        setText(hwnd, cs && cs->pszText ? cs->pszText : "");
        qxp::nameByLabel(hwnd);
        return MRFROMLONG(FALSE);
    }
    case WM_DESTROY: {
        std::lock_guard<std::mutex> guard(gLock);
        gEntries.erase(hwnd);
        return nullptr;
    }
    case EM_SETTEXTLIMIT: {
        const std::string now = textOf(hwnd);
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gEntries.find(hwnd);
            if (it == gEntries.end())
                return MRFROMLONG(FALSE);
            it->second.limit = SHORT1FROMMP(mp1);
        }
        setText(hwnd, now);
        return MRFROMLONG(TRUE);
    }
    case EM_QUERYCHANGED: {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gEntries.find(hwnd);
        if (it == gEntries.end())
            return MRFROMLONG(FALSE);
        const bool changed = it->second.changed;
        it->second.changed = false;
        return MRFROMLONG(changed ? TRUE : FALSE);
    }
    case kEdited: {
        {
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gEntries.find(hwnd);
            if (it == gEntries.end())
                return nullptr;
            it->second.changed = true;
        }
        qxp::notifyOwner(hwnd, EN_CHANGE);
        return nullptr;
    }
    case WM_SETFOCUS: qxp::notifyOwner(hwnd, LONGFROMMP(mp2) ? EN_SETFOCUS : EN_KILLFOCUS); return nullptr;
    // The widget handles the pointer; clicks are not handed on to the parent.
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1CLICK:
    case WM_BUTTON1DBLCLK: return MRFROMLONG(TRUE);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

namespace qxp {

void registerEntryFieldClass()
{
    WindowClassHooks hooks;
    hooks.createWidget = [](HWND hwnd, QWidget *parent) -> QWidget * { return new EntryWidget(hwnd, parent); };
    hooks.setText = setText;
    hooks.queryText = textOf;
    registerWidgetClass(WC_ENTRYFIELD, fnEntryField, 0, 0, hooks);
}

}  // namespace qxp
