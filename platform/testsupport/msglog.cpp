// Recording windows and subclassed windows that log their messages.
#include "msglog.h"

#include <map>

namespace qxt {

namespace {

// With log and handler both null the window is merely passed through; next must stay, since
// messages still have to reach the old procedure.
struct Entry {
    MsgLog *log = nullptr;
    MsgHandler handler;
    PFNWP next = nullptr;  // the procedure a subclassed window had
};

// Guards gEntries. It is not recursive, so it must not be held while a handler or another window
// procedure runs.
std::mutex gLock;
std::map<HWND, Entry> gEntries;
// The log of a recorder this thread is creating, before its handle is known.
thread_local MsgLog *gCreating = nullptr;
// Per thread, like gCreating, so recorders created on two threads at once cannot take each other's
// log or handler.
thread_local MsgHandler gCreatingHandler;

const char *kClass = "QXTestRecorder";

// Works on a copy of the entry taken under the lock and runs everything else unlocked, so a
// handler may send messages or call setHandler. A handler replaced meanwhile still finishes the
// current message.
MRESULT RecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Entry e;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gEntries.find(hwnd);
        // A new recorder's handle first becomes known here. Clearing the pending log at once keeps
        // windows that the handler creates during WM_CREATE from being entered under it too.
        if (it == gEntries.end() && gCreating && msg == WM_CREATE) {
            it = gEntries.emplace(hwnd, Entry{gCreating, gCreatingHandler, nullptr}).first;
            gCreating = nullptr;
            gCreatingHandler = nullptr;
        }
        if (it != gEntries.end())
            e = it->second;
    }
    // Logged before it is handled, so a message comes ahead of those its handling sends.
    if (e.log)
        e.log->add(hwnd, msg, mp1, mp2);
    MRESULT result = nullptr;
    // A handler that returns true has dealt with the message and set result. Otherwise the old
    // procedure gets it, or the default one for a window without one.
    if (!e.handler || !e.handler(hwnd, msg, mp1, mp2, &result))
        result = e.next ? e.next(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
    // Erased only after handling, so messages sent to the window during its WM_DESTROY are still
    // logged.
    if (msg == WM_DESTROY) {
        std::lock_guard<std::mutex> guard(gLock);
        gEntries.erase(hwnd);
    }
    return result;
}

std::string copyText(MPARAM mp) { return mp ? std::string(static_cast<const char *>(mp)) : std::string(); }

const char *sourceName(MessageSource s)
{
    switch (s) {
    case MessageSource::None: return "none";
    case MessageSource::Sent: return "sent";
    case MessageSource::SentOtherThread: return "sent by another thread";
    case MessageSource::Posted: return "posted";
    }
    return "?";
}

}  // namespace

void PrintTo(const MsgRecord &r, std::ostream *os)
{
    *os << "{hwnd 0x" << std::hex << r.hwnd << ", msg 0x" << r.msg << std::dec << ", mp1 " << r.mp1 << ", mp2 " << r.mp2
        << ", " << sourceName(r.source) << ", thread " << r.sender;
    if (!r.text1.empty() || !r.text2.empty())
        *os << ", \"" << r.text1 << "\", \"" << r.text2 << "\"";
    *os << "}";
}

// The sender is the thread that calls this, so build the expected record on the thread that sends;
// for another one use sentFrom.
MsgRecord sent(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return MsgRecord{hwnd, msg, mp1, mp2, MessageSource::Sent, std::this_thread::get_id(), {}, {}};
}

MsgRecord posted(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return MsgRecord{hwnd, msg, mp1, mp2, MessageSource::Posted, std::this_thread::get_id(), {}, {}};
}

MsgRecord sentFrom(std::thread::id from, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return MsgRecord{hwnd, msg, mp1, mp2, MessageSource::SentOtherThread, from, {}, {}};
}

// Windows may outlive their log. Their entries stay, without log and handler, because next is
// still needed to forward messages.
MsgLog::~MsgLog()
{
    std::lock_guard<std::mutex> guard(gLock);
    for (auto &[hwnd, e] : gEntries) {
        if (e.log == this) {
            e.log = nullptr;
            e.handler = nullptr;
        }
    }
}

// Applies to messages logged from now on. The named parameter must be null or point to a
// zero-terminated string, as add() reads through it.
void MsgLog::textParams(ULONG msg, bool mp1, bool mp2)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (mp1)
        text1_.insert(msg);
    if (mp2)
        text2_.insert(msg);
}

// Has to run while the message is being handled: the origin is that of the current message, and
// text is copied now because the pointer may not stay valid afterwards.
void MsgLog::add(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const qxp::MessageOrigin origin = qxp::currentMessageOrigin();
    std::lock_guard<std::mutex> guard(lock_);
    MsgRecord r{hwnd, msg, mp1, mp2, origin.source, origin.sender, {}, {}};
    if (text1_.count(msg))
        r.text1 = copyText(mp1);
    if (text2_.count(msg))
        r.text2 = copyText(mp2);
    records_.push_back(std::move(r));
}

void MsgLog::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    records_.clear();
}

// Returns a copy, so the caller can walk through it while other messages are being recorded.
std::vector<MsgRecord> MsgLog::all() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return records_;
}

// Keeps the order of arrival, whatever the order of msgs. A number listed twice yields its records
// twice.
std::vector<MsgRecord> MsgLog::only(std::initializer_list<ULONG> msgs) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<MsgRecord> out;
    for (const MsgRecord &r : records_)
        for (ULONG m : msgs)
            if (r.msg == m)
                out.push_back(r);
    return out;
}

std::vector<MsgRecord> MsgLog::without(std::initializer_list<ULONG> msgs) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<MsgRecord> out;
    for (const MsgRecord &r : records_) {
        bool skip = false;
        for (ULONG m : msgs)
            skip = skip || r.msg == m;
        if (!skip)
            out.push_back(r);
    }
    return out;
}

std::size_t MsgLog::count(ULONG msg) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t n = 0;
    for (const MsgRecord &r : records_)
        n += r.msg == msg;
    return n;
}

HWND createRecorder(MsgLog &log, HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style, ULONG id, HWND owner,
                    MsgHandler handler)
{
    const HAB hab = WinInitialize(0);
    WinRegisterClass(hab, kClass, RecorderProc, 0, 8);
    {
        // The lock is released before the window is created, because RecorderProc takes it during
        // WM_CREATE.
        std::lock_guard<std::mutex> guard(gLock);
        gCreating = &log;
        gCreatingHandler = std::move(handler);
    }
    const HWND hwnd = WinCreateWindow(parent, kClass, "", style, x, y, cx, cy, owner, HWND_TOP, id, nullptr, nullptr);
    // If creation ended before WM_CREATE, the log is still pending; left so, it would go to the
    // next unknown window that reaches RecorderProc on this thread.
    std::lock_guard<std::mutex> guard(gLock);
    gCreating = nullptr;
    gCreatingHandler = nullptr;
    return hwnd;
}

void recordWindow(HWND hwnd, MsgLog &log, MsgHandler handler)
{
    std::lock_guard<std::mutex> guard(gLock);
    Entry &e = gEntries[hwnd];
    e.log = &log;
    e.handler = std::move(handler);
    // A window already subclassed only changes its log and handler; subclassing again would lose
    // the old procedure.
    if (!e.next) {
        PFNWP old = WinSubclassWindow(hwnd, RecorderProc);
        // A window of the recorder class already has RecorderProc. Storing that as next would make
        // it call itself without end, so null sends its messages to the default procedure.
        e.next = old == RecorderProc ? nullptr : old;
    }
}

// Does nothing for a window without an entry. An empty handler leaves the window logging, with its
// messages handled as usual.
void setHandler(HWND hwnd, MsgHandler handler)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gEntries.find(hwnd);
    if (it != gEntries.end())
        it->second.handler = std::move(handler);
}

// The window stays subclassed and its entry keeps next, so its messages go on to the old procedure
// and recordWindow can attach a log again.
void stopRecording(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gEntries.find(hwnd);
    if (it != gEntries.end()) {
        it->second.log = nullptr;
        it->second.handler = nullptr;
    }
}

}  // namespace qxt
