// Recording the messages windows receive, for comparison with an expected table.
#pragma once

#include "pm.h"
#include "qt/wininternal.h"

#include <functional>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qxt {

using qxp::MessageSource;

// One message as a window received it. text1/text2 hold copies of the texts
// mp1/mp2 pointed to, for the messages the log was told carry texts.
struct MsgRecord {
    HWND hwnd = 0;
    ULONG msg = 0;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
    MessageSource source = MessageSource::None;
    std::thread::id sender;
    std::string text1;
    std::string text2;

    bool operator==(const MsgRecord &o) const
    {
        return hwnd == o.hwnd && msg == o.msg && mp1 == o.mp1 && mp2 == o.mp2 && source == o.source &&
               sender == o.sender && text1 == o.text1 && text2 == o.text2;
    }
};
void PrintTo(const MsgRecord &r, std::ostream *os);

// A record expected from the calling thread; texts left empty.
MsgRecord sent(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);
MsgRecord posted(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);
// Sent by thread `from` (another thread than the receiver's).
MsgRecord sentFrom(std::thread::id from, HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);

// A thread-safe list of records.
class MsgLog {
public:
    MsgLog() = default;
    MsgLog(const MsgLog &) = delete;
    MsgLog &operator=(const MsgLog &) = delete;
    // Windows still recording into the log stop doing so.
    ~MsgLog();
    // mp1 and/or mp2 of msg point to texts (or are 0): the record copies them.
    void textParams(ULONG msg, bool mp1, bool mp2);
    void add(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    void clear();
    std::vector<MsgRecord> all() const;
    // Only the records of these messages, in order.
    std::vector<MsgRecord> only(std::initializer_list<ULONG> msgs) const;
    // Every record but those of these messages.
    std::vector<MsgRecord> without(std::initializer_list<ULONG> msgs) const;
    std::size_t count(ULONG msg) const;

private:
    mutable std::mutex lock_;
    std::vector<MsgRecord> records_;
    std::set<ULONG> text1_, text2_;
};

// What a recording window does after recording: true = handled, with
// *result; false = the message goes on (to the procedure that was replaced,
// or WinDefWindowProc).
using MsgHandler = std::function<bool(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *result)>;

// A window of the recording class "QXTestRecorder" (registered on first use):
// everything it receives, WM_CREATE included, goes to log.
HWND createRecorder(MsgLog &log, HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE, ULONG id = 0,
                    HWND owner = 0, MsgHandler handler = nullptr);
// Subclasses an existing window so that it records into log, then passes
// each message to its own procedure (unless handler takes it).
void recordWindow(HWND hwnd, MsgLog &log, MsgHandler handler = nullptr);
// Replaces the handler of a recording window.
void setHandler(HWND hwnd, MsgHandler handler);
// The window stops recording (the log may then go away).
void stopRecording(HWND hwnd);

}  // namespace qxt
