// The profile store: the whole profile lives in memory, every change rewrites
// the file through a temporary file that is renamed over it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lasterror.h"
#include "oserror.h"
#include "pm.h"
#include "posix/pathname.h"

namespace {

// A longer line is skipped when read, and never written.
constexpr size_t kMaxLine = 65536;
// A larger file is refused at open, and never written.
constexpr size_t kMaxFile = 16u << 20;

// The kind is kept beside the bytes because the same bytes can be stored either way: the text A is
// written in quotes, the single data byte 0x41 as u8:65. A write that switches the kind therefore
// counts as a change even when the bytes are equal.
struct Entry {
    std::string key;
    bool isText;
    std::string bytes;  // a text without its terminating zero
};

// Entries stay in the order they were read or added, and formatProfile writes them in that order.
// Names are compared byte for byte, so they differ by case.
struct App {
    std::string name;
    std::vector<Entry> entries;
};

// One store serves all handles open on the same resolved path: a change through one handle is seen
// through the others, and held counts their updates together. Queries are answered from apps, not
// from the file.
struct Store {
    std::string path;  // absolute, resolved at open
    mode_t mode;       // permission bits for a file that has to be made anew
    std::vector<App> apps;
    int held = 0;             // open updates: writes stay in memory
    bool dirty = false;       // apps differ from the file
    std::vector<App> onDisk;  // what the file holds while held and dirty
};

// Guards the three variables below and the stores they lead to. The helpers rely on their caller
// holding it and must not lock it themselves, since it is not recursive.
std::mutex gMutex;
std::map<HINI, std::shared_ptr<Store>> gHandles;
// Weak, so that the handles alone decide how long a store lives. After the last one is closed, the
// next open parses the file afresh.
std::map<std::string, std::weak_ptr<Store>> gStores;
// Numbers count up and are not handed back on close, so a closed handle fails in storeOf instead
// of reaching another profile.
HINI gNextHandle = 0x100;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the same characters, so the text has to outlive it. A '\r' is no blank
// here, which is why the line readers drop it before they trim.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Names are printable text without blanks at either end, so that trimming a
// hand-edited line cannot change them.
bool validName(std::string_view s)
{
    if (s.empty() || isBlank(s.front()) || isBlank(s.back()))
        return false;
    // The bytes are taken as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be
    // negative, fall below 0x20 and make the name invalid.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Keeps a written line readable: the first '=' ends the key, and a leading '[' or ';' would turn
// the line into a header or a remark. So "a;b" passes, while ";a" and "a=b" do not. front() is
// reached only once validName has ruled out an empty key.
bool validKey(std::string_view s)
{
    return validName(s) && s.find('=') == std::string_view::npos && s.front() != '[' && s.front() != ';';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes the quoting of formatValue. A bare quote, an unknown escape or a zero byte rejects the
// whole value; out may then hold half a result and must not be used.
bool parseText(std::string_view v, std::string &out)
{
    // A lone quote is both front and back, hence the test for two characters.
    if (v.size() < 2 || v.front() != '"' || v.back() != '"')
        return false;
    v = v.substr(1, v.size() - 2);
    out.clear();
    for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == '"' || c == '\0')
            return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        // The closing quote is already cut off, so a backslash at the very end has nothing left to
        // escape.
        if (++i == v.size())
            return false;
        if (v[i] == '\\' || v[i] == '"') {
            out += v[i];
        } else if (v[i] == 'x' && i + 2 < v.size() && hexDigit(v[i + 1]) >= 0 && hexDigit(v[i + 2]) >= 0) {
            // For \x41, i stands on the 'x': 4 * 16 + 1 = 65 gives 'A'. Moving i by 2 puts it on
            // the last digit, and the loop's own step goes past it.
            char b = static_cast<char>(hexDigit(v[i + 1]) * 16 + hexDigit(v[i + 2]));
            if (b == '\0')
                return false;
            out += b;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// max * 10 + 9 has to fit in unsigned long long; the test after each digit then stops before value
// can wrap. With max 255, "300" runs through 3 and 30 and fails at 300.
bool parseNumber(std::string_view digits, unsigned long long max, unsigned long long &value)
{
    if (digits.empty() || digits.size() > 20)
        return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > max)
            return false;
    }
    return true;
}

// Numbers become bytes with the lowest first: "u16:258" is 0x0102 and gives 02 01, the order
// formatValue joins them in again. An unknown prefix or a number out of range returns false, and
// the line is skipped.
bool parseData(std::string_view v, std::string &out)
{
    struct Width {
        std::string_view prefix;
        int bytes;
        unsigned long long max;
    };
    static const Width widths[] = {{"u8:", 1, 0xFF}, {"u16:", 2, 0xFFFF}, {"u32:", 4, 0xFFFFFFFF}};
    for (const Width &w : widths) {
        if (!v.starts_with(w.prefix))
            continue;
        unsigned long long value;
        if (!parseNumber(v.substr(w.prefix.size()), w.max, value))
            return false;
        out.clear();
        for (int i = 0; i < w.bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return true;
    }
    if (!v.starts_with("hex:"))
        return false;
    v.remove_prefix(4);
    // Nothing after "hex:" is valid and means empty data, which formatValue writes the same way.
    if (v.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < v.size(); i += 2) {
        int hi = hexDigit(v[i]), lo = hexDigit(v[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// The pointer goes into the vector and is good only until apps grows or loses an element.
App *findApp(std::vector<App> &apps, std::string_view name)
{
    for (App &a : apps)
        if (a.name == name)
            return &a;
    return nullptr;
}

Entry *findEntry(App &app, std::string_view key)
{
    for (Entry &e : app.entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

// A known key is overwritten where it stands, so its line keeps its place in the file. New
// applications and keys go to the end.
void setEntry(std::vector<App> &apps, std::string_view app, std::string_view key, bool isText, std::string bytes)
{
    App *a = findApp(apps, app);
    if (a == nullptr) {
        apps.push_back(App{std::string(app), {}});
        a = &apps.back();
    }
    if (Entry *e = findEntry(*a, key)) {
        e->isText = isText;
        e->bytes = std::move(bytes);
    } else {
        a->entries.push_back(Entry{std::string(key), isText, std::move(bytes)});
    }
}

// Where each application and key already read sits, so that reading stays
// linear in the number of lines: an open-addressing table of (application,
// entry) pairs, sized once for every line of the text.
class ParseIndex {
public:
    // apps has to be empty at this point, since appIndex_ starts empty and would not know
    // applications already in it.
    ParseIndex(std::vector<App> &apps, std::string_view text) : apps_(apps)
    {
        // The last line may lack its newline, hence the + 1. A line adds at most one entry, so
        // there are more slots than entries and the search in set is sure to meet a free one. For
        // example, 100 lines ask for 150 slots and get 256.
        size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        size_t size = 16;
        while (size < lines + lines / 2)
            size *= 2;
        slots_.assign(size, Slot{});
    }

    void set(std::string_view app, std::string_view key, bool isText, const std::string &bytes)
    {
        // Keys come in runs under one header, so the last application is tried before the map. The
        // test for empty has to come first: lastApp_ is 0 even when there is no application yet.
        if (apps_.empty() || apps_[lastApp_].name != app) {
            auto [at, added] = appIndex_.try_emplace(std::string(app), apps_.size());
            if (added)
                apps_.push_back(App{std::string(app), {}});
            lastApp_ = at->second;
        }
        App &a = apps_[lastApp_];
        // The application takes part in the hash, so that a key many sections share does not send
        // them all down the same chain of slots. The low bits choose the first slot; the high ones
        // are kept in the slot and spare most string comparisons.
        size_t full = std::hash<std::string_view>()(key) ^ (lastApp_ * 0x9E3779B97F4A7C15ull);
        auto hash = static_cast<uint32_t>(full >> 32);
        // The size is a power of two, so the mask stands in for a remainder and i wraps from the
        // last slot to the first.
        size_t mask = slots_.size() - 1;
        for (size_t i = full & mask;; i = (i + 1) & mask) {
            Slot &slot = slots_[i];
            if (slot.entry == 0) {
                slot = Slot{hash, static_cast<uint32_t>(lastApp_), static_cast<uint32_t>(a.entries.size() + 1)};
                a.entries.push_back(Entry{std::string(key), isText, bytes});
                return;
            }
            if (slot.hash == hash && slot.app == lastApp_ && apps_[slot.app].entries[slot.entry - 1].key == key) {
                // A repeated key keeps its first place and takes its last value: k=u8:1 followed
                // by k=u8:2 leaves one entry holding 2.
                Entry &e = apps_[slot.app].entries[slot.entry - 1];
                e.isText = isText;
                e.bytes = bytes;
                return;
            }
        }
    }

private:
    // Small, since the table is read at random: a 16 MiB file has 16 Mi lines
    // at most.
    struct Slot {
        uint32_t hash = 0;
        uint32_t app = 0;
        uint32_t entry = 0;  // index + 1; 0 is a free slot
    };
    std::vector<App> &apps_;
    std::unordered_map<std::string, size_t> appIndex_;
    size_t lastApp_ = 0;
    std::vector<Slot> slots_;
};

// A line that cannot be read is skipped; so are the keys under a section
// header that cannot be read, since their application is unknown.
void parseProfile(std::string_view text, std::vector<App> &apps)
{
    std::string_view current;
    bool inApp = false;
    std::string value;
    ParseIndex index(apps, text);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The text moves on before any test, so that each continue below goes to the next line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.size() > kMaxLine)
            continue;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // A header alone adds nothing to apps; the application appears with its first readable
            // key. When the same header comes again, its keys join the earlier ones.
            inApp = line.size() > 2 && line.back() == ']' && validName(line.substr(1, line.size() - 2));
            if (inApp)
                current = line.substr(1, line.size() - 2);
            continue;
        }
        // The first '=' divides the line, because a key cannot hold one but a text can, as in
        // k="a=b".
        size_t eq = line.find('=');
        if (!inApp || eq == std::string_view::npos)
            continue;
        std::string_view key = trim(line.substr(0, eq));
        std::string_view v = trim(line.substr(eq + 1));
        if (!validKey(key))
            continue;
        // An opening quote settles that the value is a text. If it cannot be read, nothing is set,
        // and a value read earlier for the same key stands.
        if (!v.empty() && v.front() == '"') {
            if (parseText(v, value))
                index.set(current, key, true, value);
        } else if (parseData(v, value)) {
            index.set(current, key, false, value);
        }
    }
}

// A file the store may take over: nothing but blanks, or at least one
// application line. Anything else is someone's file under our name.
bool looksLikeProfile(std::string_view text)
{
    // Lets a file just created, which is empty, pass. A file with nothing but ';' lines is not
    // blank and has no header, so it is refused.
    bool blank = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim(line);
        if (line.empty())
            continue;
        blank = false;
        if (line.size() > 2 && line.front() == '[' && line.back() == ']' && validName(line.substr(1, line.size() - 2)))
            return true;
    }
    return blank;
}

using qxp::folderOf;

// The temporary files a killed replacement of path left behind: our own
// regular files named exactly as the replacement names them.
void removeStaleTemporaries(const std::string &path)
{
    // For /home/u/app.prf this is ".app.prf.", and ".app.prf.k3x9q2" matches: the base and six
    // lower-case letters or digits.
    std::string base = '.' + path.substr(path.rfind('/') + 1) + '.';
    std::string folder = folderOf(path);
    DIR *d = opendir(folder.c_str());
    if (d == nullptr)
        return;
    while (dirent *de = readdir(d)) {
        std::string_view name = de->d_name;
        if (name.size() != base.size() + 6 || !name.starts_with(base))
            continue;
        std::string_view tail = name.substr(base.size());
        if (!std::all_of(tail.begin(), tail.end(),
                         [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
            continue;
        struct stat st;
        // The entry itself is judged, not what a link points to, and both calls go through the
        // open folder, so they stay in it even if its path is renamed meanwhile.
        if (fstatat(dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid())
            unlinkat(dirfd(d), de->d_name, 0);
    }
    closedir(d);
}

const char kHex[] = "0123456789abcdef";

// The form follows from the kind and the size, not from how the file spelled it: hex:01000000 is
// read as four bytes and comes back as u32:1. Reading the result gives the same bytes again.
std::string formatValue(const Entry &e)
{
    std::string out;
    const std::string &b = e.bytes;
    if (e.isText) {
        out += '"';
        for (unsigned char c : b) {
            if (c == '\\' || c == '"') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                // A newline becomes \x0a, which keeps the value on one line. Bytes from 0x80 up
                // are written as they are.
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
        return out;
    }
    // Goes through unsigned char first; a negative char would otherwise set the higher bits and
    // spoil the number joined from several bytes.
    auto byte = [&b](size_t i) { return static_cast<unsigned long>(static_cast<unsigned char>(b[i])); };
    switch (b.size()) {
    case 1: return "u8:" + std::to_string(byte(0));
    case 2: return "u16:" + std::to_string(byte(0) | byte(1) << 8);
    case 4: return "u32:" + std::to_string(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    default:
        out = "hex:";
        for (size_t i = 0; i < b.size(); ++i) {
            out += kHex[byte(i) >> 4];
            out += kHex[byte(i) & 15];
        }
        return out;
    }
}

// Writes nothing but the parsed entries, so remarks, unreadable lines and headers without keys are
// gone from a hand-edited file after its first rewrite.
std::string formatProfile(const std::vector<App> &apps)
{
    std::string out;
    for (const App &a : apps) {
        if (!out.empty())
            out += '\n';
        out += '[' + a.name + "]\n";
        for (const Entry &e : a.entries)
            out += e.key + '=' + formatValue(e) + '\n';
    }
    return out;
}

// The file the store took over at open may have changed since: a profile
// made read-only by its owner is not written, and a link put in its place is
// not followed.
bool mayWrite(const Store &store)
{
    struct stat st;
    if (lstat(store.path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        qxp::setLastError(qxp::creationErrorFromErrno(errno));
        return false;
    }
    // A rename asks for write permission on the folder, not on the file, so without this test a
    // read-only profile would be replaced all the same.
    if (!S_ISREG(st.st_mode) || (st.st_uid == geteuid() && (st.st_mode & S_IWUSR) == 0)) {
        qxp::setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// The file is at every moment either the old profile or the new one.
bool replaceFile(const Store &store, const std::string &text)
{
    if (!mayWrite(store))
        return false;
    APIRET rc = DosReplaceFile(store.path.c_str(), text.data(), static_cast<ULONG>(text.size()), store.mode);
    if (rc != NO_ERROR)
        qxp::setLastError(rc);
    return rc == NO_ERROR;
}

// The limit is checked against the bytes read, not the size the file reports, so it also holds for
// a file that grows meanwhile. Passing it gives ENOMEM, which the open turns into its error code.
bool readFile(int fd, std::string &text)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (text.size() + static_cast<size_t>(n) > kMaxFile) {
            errno = ENOMEM;
            return false;
        }
        text.append(buf, static_cast<size_t>(n));
    }
}

std::shared_ptr<Store> storeOf(HINI hini)
{
    auto it = gHandles.find(hini);
    if (it == gHandles.end()) {
        qxp::setLastError(PMERR_INVALID_HINI);
        return nullptr;
    }
    return it->second;
}

// The value as the data calls see it: a text with its terminating zero.
std::string dataOf(const Entry &e) { return e.isText ? e.bytes + '\0' : e.bytes; }

// The names must not be null; the callers check that. The entry may be used only while gMutex is
// held and apps is unchanged.
const Entry *lookup(Store &store, PCSZ pszApp, PCSZ pszKey)
{
    App *a = findApp(store.apps, pszApp);
    Entry *e = a != nullptr ? findEntry(*a, pszKey) : nullptr;
    if (e == nullptr)
        qxp::setLastError(PMERR_NOT_IN_IDX);
    return e;
}

// Applies one change to a copy of the profile and keeps it only when the file
// took it. A change that changes nothing writes nothing.
BOOL change(HINI hini, PCSZ pszApp, PCSZ pszKey, bool isText, const char *pData, size_t cb)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<Store> store = storeOf(hini);
    if (!store)
        return FALSE;
    if (pszApp == nullptr || !validName(pszApp) || (pszKey != nullptr && !validKey(pszKey))) {
        qxp::setLastError(PMERR_INVALID_PARAMETERS);
        return FALSE;
    }
    try {
        std::vector<App> apps = store->apps;
        App *a = findApp(apps, pszApp);
        // A null key removes the application with all its keys, whatever pData is; a null pData
        // further down removes the one key. Removing what is not there counts as done and returns
        // TRUE.
        if (pszKey == nullptr) {
            if (a == nullptr)
                return TRUE;
            apps.erase(apps.begin() + (a - apps.data()));
        } else if (pData == nullptr) {
            Entry *e = a != nullptr ? findEntry(*a, pszKey) : nullptr;
            if (e == nullptr)
                return TRUE;
            a->entries.erase(a->entries.begin() + (e - a->entries.data()));
            // An application goes with its last key, since a header without keys would not come
            // back from parseProfile either.
            if (a->entries.empty())
                apps.erase(apps.begin() + (a - apps.data()));
        } else {
            std::string bytes(pData, cb);
            Entry *e = a != nullptr ? findEntry(*a, pszKey) : nullptr;
            if (e != nullptr && e->isText == isText && e->bytes == bytes)
                return TRUE;
            Entry probe{pszKey, isText, bytes};
            // Measures the line as it will be written, since parseProfile would skip a longer one
            // and the value would be lost at the next open. Escapes count: a text of 20000
            // newlines takes 80002 characters and is refused.
            if (std::strlen(pszKey) + 1 + formatValue(probe).size() > kMaxLine) {
                qxp::setLastError(PMERR_VALUE_TOO_LONG);
                return FALSE;
            }
            setEntry(apps, pszApp, pszKey, isText, std::move(bytes));
        }
        std::string text = formatProfile(apps);
        if (text.size() > kMaxFile) {
            qxp::setLastError(PMERR_VALUE_TOO_LONG);
            return FALSE;
        }
        if (store->held > 0) {
            // The file is not written until flush, so one that is known to refuse the write is
            // reported here, to the call that made the change.
            if (!mayWrite(*store))
                return FALSE;
            // Only the first held change sets this aside, while apps still equals the file. A
            // later one would save a state that was never written, and flush would go back to
            // that. The move empties apps, which is filled again below with nothing in between
            // that can throw.
            if (!store->dirty)
                store->onDisk = std::move(store->apps);
            store->dirty = true;
        } else if (!replaceFile(*store, text)) {
            return FALSE;
        }
        store->apps = std::move(apps);
        return TRUE;
    } catch (const std::bad_alloc &) {
        qxp::setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// Writes what an update kept in memory; when the file does not take it, the
// open profile goes back to what the file holds.
bool flush(Store &store)
{
    if (!store.dirty)
        return true;
    // Cleared up front because both outcomes end the difference: the file takes apps, or apps goes
    // back to onDisk.
    store.dirty = false;
    bool ok = false;
    try {
        ok = replaceFile(store, formatProfile(store.apps));
    } catch (const std::bad_alloc &) {
        qxp::setLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!ok)
        store.apps = std::move(store.onDisk);
    store.onDisk.clear();
    return ok;
}

// Opens the file a profile named pszFileName is kept in, read-only; a
// symbolic link only when its target is a regular file of ours, so that the
// replacements land on nothing else. *path is the absolute name, links
// resolved; an absent file is created. -1 and errno on failure, EACCES for a
// link the store will not follow.
int openProfileFile(PCSZ pszFileName, std::string *path)
{
    // Reading is enough, as changes go to a new file. O_NOFOLLOW makes the open fail with ELOOP
    // when the last name is a link, and O_NOCTTY keeps a terminal from becoming the controlling
    // one.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    struct stat st;
    bool viaLink = lstat(pszFileName, &st) == 0 && S_ISLNK(st.st_mode);
    // Also null for a file that does not exist yet; the name is then resolved once more after the
    // file is made.
    char *resolved = realpath(pszFileName, nullptr);
    int fd;
    if (viaLink) {
        if (resolved == nullptr) {
            errno = EACCES;
            return -1;
        }
        fd = open(resolved, flags);
        // The open descriptor is examined, not the name, so the answer holds for the very file
        // that will be read.
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
            close(fd);
            fd = -1;
            errno = EACCES;
        } else if (fd < 0 && errno == ELOOP) {
            errno = EACCES;
        }
    } else {
        // Non-blocking, so that a pipe of that name cannot stall the open.
        fd = open(pszFileName, flags);
        // With O_EXCL, a file that appears between the two opens makes this one fail with EEXIST.
        if (fd < 0 && errno == ENOENT)
            fd = open(pszFileName, flags | O_CREAT | O_EXCL, 0644);
        // A link put there since the lstat; a loop in the folders stays one.
        if (fd < 0 && errno == ELOOP && lstat(pszFileName, &st) == 0 && S_ISLNK(st.st_mode))
            errno = EACCES;
        if (fd >= 0 && resolved == nullptr)
            resolved = realpath(pszFileName, nullptr);
        if (fd >= 0 && resolved == nullptr) {
            // close may change errno, and the caller needs the reason realpath gave.
            int err = errno;
            close(fd);
            fd = -1;
            errno = err;
        }
    }
    if (fd >= 0)
        *path = resolved;
    std::free(resolved);
    return fd;
}

}  // namespace

// Each open reads the file and checks that it is a profile, but parses it only when no handle has
// it open. Otherwise the new handle joins the store in memory, held changes included. The resolved
// path identifies the store, so a link and its target lead to the same one.
HINI PrfOpenProfile(HAB, PCSZ pszFileName)
{
    if (pszFileName == nullptr || pszFileName[0] == '\0') {
        qxp::setLastError(PMERR_INVALID_PARAMETERS);
        return NULLHANDLE;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    try {
        std::string path;
        int fd = openProfileFile(pszFileName, &path);
        if (fd < 0) {
            qxp::setLastError(qxp::creationErrorFromErrno(errno));
            return NULLHANDLE;
        }
        struct stat st;
        std::string text;
        // Kept apart from errno, which close may change. A folder can be opened for reading
        // without error, so it is turned away here, as are pipes and devices.
        int err = 0;
        if (fstat(fd, &st) != 0)
            err = errno;
        else if (!S_ISREG(st.st_mode))
            err = EISDIR;
        else if (!readFile(fd, text))
            err = errno;
        close(fd);
        if (err != 0) {
            qxp::setLastError(qxp::errorFromErrno(err));
            return NULLHANDLE;
        }
        if (!looksLikeProfile(text)) {
            qxp::setLastError(PMERR_NOT_A_PROFILE);
            return NULLHANDLE;
        }

        std::shared_ptr<Store> store;
        auto known = gStores.find(path);
        if (known != gStores.end())
            store = known->second.lock();
        if (!store) {
            store = std::make_shared<Store>();
            store->path = path;
            store->mode = st.st_mode & 07777;
            parseProfile(text, store->apps);
            gStores[path] = store;
            removeStaleTemporaries(path);
        }
        HINI hini = gNextHandle++;
        gHandles[hini] = store;
        return hini;
    } catch (const std::bad_alloc &) {
        qxp::setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULLHANDLE;
    }
}

BOOL PrfCloseProfile(HINI hini)
{
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gHandles.find(hini);
    if (it == gHandles.end()) {
        qxp::setLastError(PMERR_INVALID_HINI);
        return FALSE;
    }
    // Copied, because erasing the handle may destroy the store that owns the string.
    std::string path = it->second->path;
    Store &store = *it->second;
    store.held = 0;
    // Has to come before the erase, which may take the store and its held changes with it. The
    // handle is closed even when the write fails; FALSE then says that the held changes are lost.
    bool ok = flush(store);
    gHandles.erase(it);
    auto known = gStores.find(path);
    if (known != gStores.end() && known->second.expired())
        gStores.erase(known);
    return ok ? TRUE : FALSE;
}

// Updates nest: after two begins, the changes reach the file at the second PrfEndUpdate, in one
// write.
BOOL PrfBeginUpdate(HINI hini)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<Store> store = storeOf(hini);
    if (!store)
        return FALSE;
    store->held++;
    return TRUE;
}

BOOL PrfEndUpdate(HINI hini)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<Store> store = storeOf(hini);
    if (!store)
        return FALSE;
    if (store->held == 0) {
        qxp::setLastError(PMERR_INVALID_PARAMETERS);
        return FALSE;
    }
    if (--store->held > 0)
        return TRUE;
    return flush(*store) ? TRUE : FALSE;
}

// Returns the bytes put into the buffer, the zero included, or 0 on failure. With room for 5,
// "abcdef" gives "abcd" and returns 5. The default stands in for a missing entry, not for a bad
// handle or a null name.
ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer, ULONG cchBufferMax)
{
    if (pBuffer == nullptr || cchBufferMax == 0) {
        qxp::setLastError(PMERR_INVALID_PARAMETERS);
        return 0;
    }
    char *out = static_cast<char *>(pBuffer);
    // Done before the remaining checks, so that their failures leave an empty string behind.
    out[0] = '\0';
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<Store> store = storeOf(hini);
    if (!store)
        return 0;
    if (pszApp == nullptr || pszKey == nullptr) {
        qxp::setLastError(PMERR_INVALID_PARAMETERS);
        return 0;
    }
    const char *text;
    size_t len;
    if (const Entry *e = lookup(*store, pszApp, pszKey)) {
        text = e->bytes.data();
        // Data has no terminator of its own, so the search stops at its end: the bytes 41 42 00 43
        // read as "AB".
        len = e->isText ? e->bytes.size() : strnlen(text, e->bytes.size());
    } else if (pszDefault != nullptr) {
        text = pszDefault;
        len = std::strlen(pszDefault);
    } else {
        return 0;
    }
    len = std::min<size_t>(len, cchBufferMax - 1);
    std::memcpy(out, text, len);
    out[len] = '\0';
    return static_cast<ULONG>(len + 1);
}

BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, ULONG *pulBufferLength)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<Store> store = storeOf(hini);
    if (!store)
        return FALSE;
    if (pszApp == nullptr || pszKey == nullptr || pulBufferLength == nullptr ||
        (pBuffer == nullptr && *pulBufferLength != 0)) {
        qxp::setLastError(PMERR_INVALID_PARAMETERS);
        return FALSE;
    }
    const Entry *e = lookup(*store, pszApp, pszKey);
    if (e == nullptr)
        return FALSE;
    std::string data = dataOf(*e);
    // A short buffer is no error: it gets the first bytes and the call returns TRUE. The text
    // "abc" counts 4 bytes here, so a buffer of 3 receives it without its zero.
    size_t n = std::min<size_t>(data.size(), *pulBufferLength);
    if (n != 0)
        std::memcpy(pBuffer, data.data(), n);
    *pulBufferLength = static_cast<ULONG>(n);
    return TRUE;
}

// Has to agree with dataOf, whose length it works out without making the copy.
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, ULONG *pulReqLen)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<Store> store = storeOf(hini);
    if (!store)
        return FALSE;
    if (pszApp == nullptr || pszKey == nullptr || pulReqLen == nullptr) {
        qxp::setLastError(PMERR_INVALID_PARAMETERS);
        return FALSE;
    }
    const Entry *e = lookup(*store, pszApp, pszKey);
    if (e == nullptr)
        return FALSE;
    *pulReqLen = static_cast<ULONG>(e->bytes.size() + (e->isText ? 1 : 0));
    return TRUE;
}

BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData)
{
    return change(hini, pszApp, pszKey, true, pszData, pszData != nullptr ? std::strlen(pszData) : 0);
}

// The bytes are kept as given, zeros included. A null pData deletes the key whatever the length
// says; storing empty data takes a non-null pointer and length 0.
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void *pData, ULONG cchDataLen)
{
    return change(hini, pszApp, pszKey, false, static_cast<const char *>(pData), cchDataLen);
}
