// A drag source for the end-to-end tests: drops files on another client's
// window over the XDND protocol, as a file manager does, and says whether
// the target took them.
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Plays the source side of one XDND drag and reports its outcome as the exit code. Parse() turns
// the command line into Options, and Source connects to the X server and drives the rest from
// run(). That checks the target and the drop point, takes the drag selection, then sends enter,
// position and drop, waiting after position and again after drop. The target fetches the file list
// during those waits, so await() answers selection requests while it looks for the expected
// message. Errors at any depth leave through Fail(), which ends the process, so code after a check
// can rely on it having held.
const char kHelp[] = "usage: xdnd_source (--window ID | --title TITLE) --at X,Y [--timeout SECONDS] FILE...\n"
                     "Drags the files (absolute paths) as text/uri-list onto the window, which is given by its\n"
                     "X id or found by its exact title, and drops them at X,Y of the window (pixels from its\n"
                     "top left corner). Exit codes: 0 the target took the drop and finished it, 1 it refused\n"
                     "or did not take it, 2 bad usage, 3 anything else; the reason goes to standard error.\n";

// Also the cap on what is spoken: a target announcing 4 is addressed as 4, one announcing 6 as 5.
constexpr uint32_t kVersion = 5;       // the XDND version this source speaks
constexpr uint32_t kOldestTarget = 3;  // the first with the type list in XdndEnter

// These values are the process's exit status and must stay in step with the list in kHelp.
enum Exit { kDone = 0, kRefused = 1, kUsage = 2, kFailed = 3 };

// Ends the run with the reason.
[[noreturn]] void Fail(Exit code, const std::string &why)
{
    std::fprintf(stderr, "xdnd_source: %s\n", why.c_str());
    // std::exit does not unwind the stack, so ~Source() does not run on this path; the X server
    // cleans up when the connection closes with the process.
    std::exit(code);
}

std::string Hex(uint32_t id)
{
    char buf[16];
    // The longest result is "0x" plus eight digits and the terminator, 11 bytes.
    std::snprintf(buf, sizeof buf, "0x%x", id);
    return buf;
}

// The file: URI of an absolute path; every byte but the unreserved ones and
// the separators is percent-encoded, so any name survives the trip.
std::string FileUri(const std::string &path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char ch : path) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
            std::strchr("-._~/", ch)) {
            uri += static_cast<char>(ch);
        } else {
            uri += '%';
            uri += digits[ch >> 4];
            uri += digits[ch & 15];
        }
    }
    return uri;
}

std::string Seconds(double s)
{
    char buf[32];
    // %g drops needless zeros, so 30 reads "30 s" and 0.5 reads "0.5 s".
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

struct Options {
    xcb_window_t window = XCB_NONE;
    std::string title;
    // Kept apart from title so that an empty title still counts as given.
    bool byTitle = false;
    int x = 0, y = 0;
    double timeout = 30;
    std::vector<std::string> files;
};

// Takes the options first, then the files. It returns only a complete and consistent set; any
// mistake ends the run with kUsage.
Options Parse(int argc, char **argv)
{
    Options o;
    bool at = false;
    // Moves the caller's index onto the value, so that the loop's own ++i then steps past both the
    // option and its value.
    auto value = [&](int &i) -> std::string {
        if (i + 1 >= argc)
            Fail(kUsage, std::string(argv[i]) + " needs a value\n" + kHelp);
        return argv[++i];
    };
    int i = 1;
    // The first argument without a leading "--" ends the options. An option placed after a file is
    // therefore read as a file and refused as not absolute.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string opt = argv[i];
        if (opt == "--") {
            ++i;
            break;
        }
        if (opt == "--window") {
            const std::string v = value(i);
            char *end = nullptr;
            // Base 0 accepts both the hexadecimal form that X tools print, such as 0x1a00007, and
            // plain decimal.
            const unsigned long id = std::strtoul(v.c_str(), &end, 0);
            // *end is non-zero when something follows the number, as in "12zz". The upper bound
            // matters where unsigned long has 64 bits, since the cast below would cut off the
            // rest.
            if (v.empty() || *end || id == 0 || id > UINT32_MAX)
                Fail(kUsage, "not a window id: " + v);
            o.window = static_cast<xcb_window_t>(id);
        } else if (opt == "--title") {
            o.title = value(i);
            o.byTitle = true;
        } else if (opt == "--at") {
            const std::string v = value(i);
            char tail = 0;
            // The extra %c detects trailing text: "10,20" converts two items, "10,20x" three and
            // "10" one, and only two is right. Negative numbers pass here and are refused in
            // run(), where the window's size is known.
            if (std::sscanf(v.c_str(), "%d,%d%c", &o.x, &o.y, &tail) != 2)
                Fail(kUsage, "not a point X,Y: " + v);
            at = true;
        } else if (opt == "--timeout") {
            const std::string v = value(i);
            char *end = nullptr;
            o.timeout = std::strtod(v.c_str(), &end);
            // Written as a negated comparison so that NaN, which strtod can return, is refused
            // along with zero and negative numbers.
            if (v.empty() || *end || !(o.timeout > 0))
                Fail(kUsage, "not a number of seconds: " + v);
        } else {
            Fail(kUsage, "unknown option " + opt + "\n" + kHelp);
        }
    }
    for (; i < argc; ++i) {
        if (argv[i][0] != '/')
            Fail(kUsage, std::string("not an absolute path: ") + argv[i]);
        o.files.push_back(argv[i]);
    }
    // The two sides are equal when both --window and --title were given, or neither, so exactly
    // one of them gets through.
    if ((o.window != XCB_NONE) == o.byTitle || !at || o.files.empty())
        Fail(kUsage, kHelp);
    return o;
}

// XCB hands out replies and events as malloc'ed blocks that the caller must free. A null reply is
// fine to hold, as unique_ptr then calls no deleter.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

// One connection and one drag. The constructor connects and interns the atoms, and run() is meant
// to be called once: it fills in the target, version, root position, deadline, window and
// timestamp in that order, and the helpers rely on those already set.
class Source {
public:
    explicit Source(const Options &o) : opt_(o)
    {
        c_ = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error state has to be asked for
        // instead of testing for null.
        if (xcb_connection_has_error(c_))
            Fail(kFailed,
                 "cannot open the display \"" + std::string(getenv("DISPLAY") ? getenv("DISPLAY") : "") + "\"");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        for (const std::string &f : o.files)
            uris_ += FileUri(f) + "\r\n";
        aware_ = atom("XdndAware");
        enter_ = atom("XdndEnter");
        position_ = atom("XdndPosition");
        status_ = atom("XdndStatus");
        leave_ = atom("XdndLeave");
        drop_ = atom("XdndDrop");
        finished_ = atom("XdndFinished");
        selection_ = atom("XdndSelection");
        typeList_ = atom("XdndTypeList");
        copy_ = atom("XdndActionCopy");
        uriList_ = atom("text/uri-list");
        targets_ = atom("TARGETS");
        netWmName_ = atom("_NET_WM_NAME");
    }
    ~Source() { xcb_disconnect(c_); }

    // Runs the whole drag in protocol order. It returns only on success; refusals and failures
    // leave through Fail().
    int run()
    {
        const xcb_window_t target = opt_.byTitle ? byTitle(opt_.title) : opt_.window;
        const std::string named = opt_.byTitle ? "\"" + opt_.title + "\"" : "";
        const std::string what = "window " + Hex(target) + (named.empty() ? "" : " " + named);

        // With a null error pointer, a bad window id shows up just as a null reply. It does not
        // reach the event queue, where await() would report it as an X error.
        auto geo = Own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, target), nullptr));
        auto attrs = Own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, target), nullptr));
        if (!geo || !attrs)
            Fail(kFailed, "there is no " + what);
        // Viewable means that the window and all its ancestors are mapped, so a window inside a
        // hidden parent fails here too.
        if (attrs->map_state != XCB_MAP_STATE_VIEWABLE)
            Fail(kFailed, what + " is not shown");
        if (opt_.x < 0 || opt_.y < 0 || opt_.x >= geo->width || opt_.y >= geo->height)
            Fail(kFailed, "the point " + std::to_string(opt_.x) + "," + std::to_string(opt_.y) + " lies outside " +
                              what + " (" + std::to_string(geo->width) + "x" + std::to_string(geo->height) + ")");
        std::vector<uint32_t> aware = property(target, aware_, XCB_ATOM_ATOM);
        if (aware.empty())
            Fail(kFailed, what + " takes no drops (it has no XdndAware)");
        if (aware[0] < kOldestTarget)
            Fail(kFailed, what + " speaks XDND version " + std::to_string(aware[0]) + "; this source needs " +
                              std::to_string(kOldestTarget) + " or later");
        // The lower of the two versions is spoken; it also decides below whether the accepted flag
        // of XdndFinished is looked at.
        version_ = aware[0] < kVersion ? aware[0] : kVersion;

        // XdndPosition carries root coordinates, while --at is relative to the target's top left
        // corner.
        auto tr = Own(xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, target, root_, int16_t(opt_.x), int16_t(opt_.y)), nullptr));
        if (!tr)
            Fail(kFailed, what + " went away");
        rootX_ = tr->dst_x;
        rootY_ = tr->dst_y;
        // As for a real drag, the drop goes to the aware window the point is on:
        // anything that covers the target there takes it.
        const xcb_window_t under = awareAt(rootX_, rootY_);
        if (under != target)
            Fail(kFailed, "the point " + std::to_string(opt_.x) + "," + std::to_string(opt_.y) + " of " + what +
                              " is on " + (under ? "window " + Hex(under) + " " + quotedName(under) : "no window") +
                              " that takes drops");
        target_ = target;
        // Makes the server report the target being destroyed or unmapped, which await() turns into
        // an early failure instead of a wait for the deadline. Event masks are kept per client, so
        // the target's own choice is untouched.
        const uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, target, XCB_CW_EVENT_MASK, &watch);

        // One deadline covers everything from here on, not each wait. It must be set before
        // makeWindow(), which already waits in next().
        until_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::duration<double>(opt_.timeout));
        // Has to come before the first message, because window_ and time_ go into the messages and
        // the target may ask for the selection at once.
        makeWindow();

        // The version sits in the top byte, 5 giving 0x05000000. The low bit stays clear because
        // at most three types are offered, so the one type fits in the message itself.
        send(enter_, {window_, version_ << 24, uriList_, 0, 0});
        // The point is packed with x in the upper half: 100,50 becomes 0x00640032. Narrowing y to
        // 16 bits first keeps the sign bits of a negative y out of the x half.
        send(position_, {window_, 0, uint32_t(rootX_) << 16 | uint16_t(rootY_), time_, copy_});
        xcb_flush(c_);
        const xcb_client_message_event_t st = await(status_, "XdndStatus");
        // Bit 0 of XdndStatus says whether the target would accept a drop at this point.
        if (!(st.data.data32[1] & 1)) {
            // A refused drag must still be closed with XdndLeave, and flushed, since Fail() ends
            // the process right after.
            send(leave_, {window_, 0, 0, 0, 0});
            xcb_flush(c_);
            Fail(kRefused, what + " refused the drop");
        }
        send(drop_, {window_, 0, time_, 0, 0});
        xcb_flush(c_);
        // The target normally asks for the file list during this wait, and await() serves it from
        // answer().
        const xcb_client_message_event_t fin = await(finished_, "XdndFinished");
        // The accepted bit exists only from version 5 on; for older targets its absence says
        // nothing.
        if (version_ >= 5 && !(fin.data.data32[1] & 1))
            Fail(kRefused, what + " finished the drop without taking it");
        // A target can report success without having fetched any data, which does not count as
        // taking the files.
        if (handedOver_ == 0)
            Fail(kRefused, what + " finished the drop without reading the file list");
        std::printf("dropped %zu file(s) on %s at %d,%d of the screen\n", opt_.files.size(), what.c_str(), rootX_,
                    rootY_);
        return kDone;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        // The 0 is only_if_exists, so an atom nobody has used yet is created rather than reported
        // as missing.
        auto r = Own(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr));
        if (!r)
            Fail(kFailed, std::string("the X server has no atom for ") + name);
        return r->atom;
    }

    // The 32-bit values of a window's property of the given type; empty when it has none.
    std::vector<uint32_t> property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
    {
        // The length limit counts 32-bit units, so up to 4096 bytes are read. Asking for one type
        // and checking it again below rejects a property that exists with another type.
        auto r = Own(xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, prop, type, 0, 1024), nullptr));
        if (!r || r->format != 32 || r->type != type)
            return {};
        auto *v = static_cast<uint32_t *>(xcb_get_property_value(r.get()));
        // The length is in bytes, hence the division by 4.
        return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
    }

    // The window's title: _NET_WM_NAME, else WM_NAME; false when it has neither.
    bool title(xcb_window_t w, std::string *out)
    {
        // The cast gives both list elements the same type, which the loop needs to deduce its
        // initializer list.
        for (xcb_atom_t prop : {netWmName_, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
            auto r = Own(xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
            if (r && r->type != XCB_NONE && r->format == 8) {
                // Property data has no terminating zero, so the length must be passed along.
                out->assign(static_cast<const char *>(xcb_get_property_value(r.get())),
                            size_t(xcb_get_property_value_length(r.get())));
                return true;
            }
        }
        return false;
    }

    std::string quotedName(xcb_window_t w)
    {
        std::string t;
        return title(w, &t) ? "\"" + t + "\"" : "(untitled)";
    }

    // The one shown window with exactly this title, anywhere below the root,
    // so that a client framed by a window manager is found too.
    xcb_window_t byTitle(const std::string &wanted)
    {
        // A stack of windows still to visit, so the walk is depth first without recursion.
        std::vector<xcb_window_t> found, todo{root_};
        while (!todo.empty()) {
            const xcb_window_t w = todo.back();
            todo.pop_back();
            auto tree = Own(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
            if (!tree)
                continue;  // gone while we looked
            const xcb_window_t *kids = xcb_query_tree_children(tree.get());
            // Children are queued before the title is tested, so the search goes on below windows
            // that have no title or another one.
            todo.insert(todo.end(), kids, kids + xcb_query_tree_children_length(tree.get()));
            std::string t;
            if (w == root_ || !title(w, &t) || t != wanted)
                continue;
            auto a = Own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                found.push_back(w);
        }
        if (found.empty())
            Fail(kFailed, "no shown window is titled \"" + wanted + "\"");
        // More than one match is an error, because picking one could drop the files on the wrong
        // window.
        if (found.size() > 1)
            Fail(kFailed, std::to_string(found.size()) + " shown windows are titled \"" + wanted + "\"");
        return found[0];
    }

    // The first window with XdndAware on the way from the root down to the
    // topmost window at the screen point; 0 when there is none.
    xcb_window_t awareAt(int x, int y)
    {
        xcb_window_t w = root_;
        for (;;) {
            // The server's reply names the child of w that contains the point, the topmost if
            // several do. Each round thus goes one level deeper, and the loop ends at a window
            // without such a child.
            auto r = Own(xcb_translate_coordinates_reply(
                c_, xcb_translate_coordinates(c_, root_, w, int16_t(x), int16_t(y)), nullptr));
            if (!r || r->child == XCB_NONE)
                return 0;
            w = r->child;
            if (!property(w, aware_, XCB_ATOM_ATOM).empty())
                return w;
        }
    }

    // The source's own window, owner of the selection; the server's time of
    // a property change on it stamps the drag.
    void makeWindow()
    {
        window_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // An input-only window of one pixel that is never mapped: it exists to own the selection
        // and to receive the target's messages. The event mask is set at creation so that the
        // property change below is reported.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        // Does two jobs: it publishes the type list and causes the PropertyNotify whose timestamp
        // is awaited next.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, typeList_, XCB_ATOM_ATOM, 32, 1, &uriList_);
        // next() only reads, so requests still in the output buffer would never be answered.
        xcb_flush(c_);
        while (time_ == XCB_CURRENT_TIME) {
            Reply<xcb_generic_event_t> e = next("the server's time");
            if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
                time_ = reinterpret_cast<xcb_property_notify_event_t *>(e.get())->time;
        }
        // A real server time, not XCB_CURRENT_TIME, lets answer() tell requests for this selection
        // from older ones.
        xcb_set_selection_owner(c_, window_, selection_, time_);
        // Setting the owner yields no reply, so the server is asked who owns the selection now.
        auto owner = Own(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
        if (!owner || owner->owner != window_)
            Fail(kFailed, "could not own XdndSelection");
    }

    void send(xcb_atom_t type, std::initializer_list<uint32_t> data)
    {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = target_;
        m.type = type;
        // data32 holds five values, so data must not be longer; the calls in run() pass exactly
        // five.
        std::copy(data.begin(), data.end(), m.data.data32);
        // With an empty event mask the server delivers the event to the client that created the
        // window. The message is only queued here; the caller flushes.
        xcb_send_event(c_, 0, target_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&m));
    }

    // The next event, waiting up to the deadline; what for names the stage.
    Reply<xcb_generic_event_t> next(const std::string &what)
    {
        for (;;) {
            // Polled before the deadline is checked, so an event that has already arrived is still
            // delivered when time is up.
            if (xcb_generic_event_t *e = xcb_poll_for_event(c_))
                return Own(e);
            if (xcb_connection_has_error(c_))
                Fail(kFailed, "lost the display while waiting for " + what);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until_ - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                Fail(kFailed, "waited " + Seconds(opt_.timeout) + " in vain for " + what);
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            // The cast above rounds down, so 2.7 ms left gives 2; adding one keeps poll() from
            // waking just before the deadline. Its result is not needed, as the loop checks the
            // queue, the connection and the clock again.
            poll(&p, 1, int(left.count()) + 1);
        }
    }

    // Serves the target until it sends the message type; fails when the
    // target goes away or the deadline passes first.
    xcb_client_message_event_t await(xcb_atom_t type, const std::string &what)
    {
        for (;;) {
            Reply<xcb_generic_event_t> e = next(what);
            // The top bit marks events made with SendEvent, as the target's replies are; without
            // the mask they would match no case.
            switch (e->response_type & 0x7F) {
            case XCB_SELECTION_REQUEST: answer(*reinterpret_cast<xcb_selection_request_event_t *>(e.get())); break;
            case XCB_SELECTION_CLEAR: Fail(kFailed, "another client took XdndSelection while waiting for " + what);
            case XCB_DESTROY_NOTIFY:
                if (reinterpret_cast<xcb_destroy_notify_event_t *>(e.get())->window == target_)
                    Fail(kFailed, "the target went away while waiting for " + what);
                break;
            case XCB_UNMAP_NOTIFY:
                if (reinterpret_cast<xcb_unmap_notify_event_t *>(e.get())->window == target_)
                    Fail(kFailed, "the target was hidden while waiting for " + what);
                break;
            case XCB_CLIENT_MESSAGE: {
                const auto m = *reinterpret_cast<xcb_client_message_event_t *>(e.get());
                // Both awaited messages carry the target's window first, so one from another
                // window is passed over and the wait goes on.
                if (m.type == type && m.format == 32 && m.data.data32[0] == target_)
                    return m;
                break;
            }
            // Type 0 is an X error from a request that has no reply, such as a message sent to a
            // window that no longer exists.
            case 0: {
                const auto *err = reinterpret_cast<xcb_generic_error_t *>(e.get());
                Fail(kFailed, "X error " + std::to_string(err->error_code) + " of request " +
                                  std::to_string(err->major_code) + " while waiting for " + what);
            }
            }
        }
    }

    // Hands the file list (or the list of types) to a client that asks for
    // the selection, as its owner must.
    void answer(const xcb_selection_request_event_t &e)
    {
        const xcb_atom_t prop = e.property == XCB_NONE ? e.target : e.property;  // an obsolete requestor
        // A request stamped before the ownership is for an older selection.
        bool ok = e.selection == selection_ && (e.time == XCB_CURRENT_TIME || int32_t(e.time - time_) >= 0);
        if (ok && e.target == uriList_) {
            // The maximum is in units of four bytes, and 24 bytes are the fixed part of a
            // ChangeProperty request. The list is sent in one piece, so a longer one ends the run.
            const uint32_t room = xcb_get_maximum_request_length(c_) * 4 - 24;
            if (uris_.size() > room)
                Fail(kFailed, "the file list (" + std::to_string(uris_.size()) + " bytes) is longer than " +
                                  std::to_string(room) + " bytes, what one property can carry");
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, e.requestor, prop, uriList_, 8, uint32_t(uris_.size()),
                                uris_.data());
            ++handedOver_;
        } else if (ok && e.target == targets_) {
            const xcb_atom_t types[] = {targets_, uriList_};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, e.requestor, prop, XCB_ATOM_ATOM, 32, 2, types);
        } else {
            ok = false;
        }
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = e.time;
        n.requestor = e.requestor;
        n.selection = e.selection;
        n.target = e.target;
        // XCB_NONE tells the requestor that it was refused. The notice is sent in either case, or
        // the requestor would go on waiting, and after the property is written, so that the data
        // is there when it arrives.
        n.property = ok ? prop : XCB_NONE;
        xcb_send_event(c_, 0, e.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&n));
        xcb_flush(c_);
    }

    // A reference, so the Options must outlive the Source.
    const Options &opt_;
    xcb_connection_t *c_ = nullptr;
    xcb_window_t root_ = XCB_NONE, window_ = XCB_NONE, target_ = XCB_NONE;
    // XCB_CURRENT_TIME doubles as "not known yet" for the loop in makeWindow().
    xcb_timestamp_t time_ = XCB_CURRENT_TIME;
    uint32_t version_ = kVersion;
    int rootX_ = 0, rootY_ = 0;
    std::string uris_;
    // Counts the times the file list itself was delivered; requests for TARGETS do not count.
    int handedOver_ = 0;
    std::chrono::steady_clock::time_point until_;
    xcb_atom_t aware_, enter_, position_, status_, leave_, drop_, finished_, selection_, typeList_, copy_, uriList_,
        targets_, netWmName_;
};

}  // namespace

int main(int argc, char **argv)
{
    const Options o = Parse(argc, argv);
    Source s(o);
    return s.run();
}
