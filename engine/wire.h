// What the program and its engine host say to each other: the requests over
// their channel (a socket pair of packets) and the state they share in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qxwire {

// The channel is descriptor 3 of the host, the shared state descriptor 4.
constexpr int kChannelFd = 3;
constexpr int kStateFd = 4;
// Largest packet either side sends: a module's mirror fits with room.
constexpr size_t kMaxPacket = 1 << 20;

enum class Op : uint32_t {
    Hello = 1,        // -> value: the host's libmikmod version (MikMod_GetVersion)
    DriverFromAlias,  // text: alias -> value
    Init,             // InitArgs + text: parameters -> value, error text
    Exit,
    Load,   // a: maxchan, b: curious, text: path -> mirror
    Title,  // text: path -> text
    Start,  // a: module, b: loop
    Stop,
    Free,  // a: module
    TogglePause,
    NextPosition,
    PrevPosition,
    SetPosition,  // a: position
    Live,         // no reply: the mixing variables in the shared state changed
};

struct InitArgs {
    uint32_t mode, device, mixfreq, pansep, reverb, volume;
};

struct Request {
    Op op;
    uint32_t seq = 0;  // echoed by the reply: an answer to another request is a broken host
    int32_t a = 0, b = 0;
    uint32_t cbText = 0;  // text follows, without its zero
};

// Reply::flags
constexpr uint32_t kRetire = 1;  // the engine's memory may be damaged: use this host no more

struct Reply {
    uint32_t seq = 0;
    int32_t value = 0;  // the call's result
    int32_t error = 0;  // MikMod_errno after the call
    uint32_t flags = 0;
    uint32_t cbText = 0;
};

// The md_mode bits that the engine's mixer reads while it mixes (the rest it
// takes in only at its initialisation): they go over with every update.
constexpr uint32_t kLiveModeBits = 0x0100 | 0x0200 | 0x0400;  // DMODE_SURROUND, DMODE_INTERP, DMODE_REVERSE

// Written by one side, read by the other without a call: the program's player
// loop and display timer read the playing state; the host reads the mixing
// variables before every update. The program trusts none of the host's fields:
// it checks them against what it asked for.
struct Shared {
    std::atomic<uint32_t> active{0};
    std::atomic<uint32_t> paused{0};
    std::atomic<int32_t> song{0};  // the module's id while it plays, else 0
    std::atomic<uint32_t> sngtime{0};
    std::atomic<int32_t> sngpos{0};
    std::atomic<uint32_t> heartbeat{0};  // counts the host's loops
    // Counts the changes of active, paused and song; a futex, woken at each
    // (FUTEX_WAKE, not private: both processes map the page).
    std::atomic<uint32_t> changes{0};
    std::atomic<uint32_t> volume{128};
    std::atomic<uint32_t> pansep{128};
    std::atomic<uint32_t> reverb{0};
    // The md_mode bits of kLiveModeBits, which act on the playing song.
    std::atomic<uint32_t> mode{0};
    // Written once by a host whose audio device went away under the song,
    // just before it ends: why, zero-terminated. Read after the host's end.
    std::atomic<uint32_t> deviceLost{0};
    char deviceLostWhy[256]{};
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// Flat writer and reader of the mirror of a loaded module.
class Writer {
public:
    void u32(uint32_t v) { put(&v, sizeof v); }
    void raw(const void *p, size_t n) { put(p, n); }
    void text(const char *s)
    {
        const uint32_t n = s ? static_cast<uint32_t>(strlen(s)) : 0xFFFFFFFFu;
        u32(n);
        if (s)
            put(s, n);
    }
    const std::vector<char> &bytes() const { return b_; }

private:
    void put(const void *p, size_t n)
    {
        b_.insert(b_.end(), static_cast<const char *>(p), static_cast<const char *>(p) + n);
    }
    std::vector<char> b_;
};

class Reader {
public:
    Reader(const char *p, size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    uint32_t u32()
    {
        uint32_t v = 0;
        get(&v, sizeof v);
        return v;
    }
    // n bytes into p, or zeros past the end.
    void raw(void *p, size_t n)
    {
        get(p, n);
        if (!ok_)
            memset(p, 0, n);
    }
    // A copy the caller frees (malloc); null for a null text.
    char *text()
    {
        const uint32_t n = u32();
        if (n == 0xFFFFFFFFu || !ok_)
            return nullptr;
        if (n > n_ - at_) {
            ok_ = false;
            return nullptr;
        }
        char *s = static_cast<char *>(malloc(size_t(n) + 1));
        if (!s) {
            ok_ = false;
            return nullptr;
        }
        memcpy(s, p_ + at_, n);
        s[n] = 0;
        at_ += n;
        return s;
    }

private:
    void get(void *v, size_t n)
    {
        if (!ok_ || n > n_ - at_) {
            ok_ = false;
            return;
        }
        memcpy(v, p_ + at_, n);
        at_ += n;
    }
    const char *p_;
    size_t n_, at_ = 0;
    bool ok_ = true;
};

}  // namespace qxwire
