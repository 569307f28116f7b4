// The background title reader.
#include "titles.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "engine.h"
#include "messages.h"

namespace {

struct Request {
    ULONG ulKey;
    std::string path;
};

struct Result {
    ULONG ulKey;
    PSZ pszTitle;
};

std::mutex lock;
std::condition_variable ended;
std::deque<Request> requests;
std::deque<Result> results;
HWND hwndTold = 0;
ULONG ulGeneration = 0;  // raised by every cancel, so a read under way is dropped
bool fRunning = false;
bool fPosted = false;  // a QVM_TITLES is on its way and not yet answered by a take
TID tidReader = 0;

// The title in the window system's own code page; null when unreadable.
PSZ Readable(const char *pszPath)
{
    ULONG cp = 0;
    PSZ pszRaw = QX_LoadTitle(pszPath, &cp);
    if (!pszRaw)
        return nullptr;
    std::string sTitle;
    const BOOL fOk = ModuleText(cp, pszRaw, &sTitle);
    MikMod_free(pszRaw);
    // MikMod_free frees it, as it does the engine's strings.
    return fOk ? strdup(sTitle.c_str()) : nullptr;
}

void Reader(PVOID)
{
    std::unique_lock<std::mutex> g(lock);
    while (!requests.empty()) {
        Request r = std::move(requests.front());
        requests.pop_front();
        const ULONG ulAsked = ulGeneration;
        const HWND hwnd = hwndTold;
        g.unlock();
        PSZ pszTitle = Readable(r.path.c_str());
        g.lock();
        if (ulAsked != ulGeneration) {
            MikMod_free(pszTitle);
            continue;
        }
        results.push_back(Result{r.ulKey, pszTitle});
        if (!fPosted)
            fPosted = WinPostMsg(hwnd, QVM_TITLES, MPVOID, MPVOID) != FALSE;
    }
    fRunning = false;
    ended.notify_all();
}

void DropResults()
{
    for (const Result &r : results)
        MikMod_free(r.pszTitle);
    results.clear();
}

}  // namespace

BOOL ModuleText(ULONG cp, PCSZ pszText, std::string *psOut)
{
    // Every byte of a single-byte code page takes at most three in UTF-8.
    std::string sOut(strlen(pszText) * 3 + 1, '\0');
    if (!WinCpTranslateString(0, cp, pszText, CP_UTF8, static_cast<ULONG>(sOut.size()), sOut.data()))
        return FALSE;
    sOut.resize(strlen(sOut.c_str()));
    *psOut = std::move(sOut);
    return TRUE;
}

void TitlesRequest(HWND hwndNotify, ULONG ulKey, PCSZ pszPath)
{
    std::lock_guard<std::mutex> g(lock);
    hwndTold = hwndNotify;
    requests.push_back(Request{ulKey, pszPath});
    if (!fRunning && DosCreateThread(&tidReader, Reader, nullptr, 0, 65536) == 0)
        fRunning = true;
}

BOOL TitlesTake(ULONG *pulKey, PSZ *ppszTitle)
{
    std::lock_guard<std::mutex> g(lock);
    if (results.empty()) {
        fPosted = false;
        return FALSE;
    }
    *pulKey = results.front().ulKey;
    *ppszTitle = results.front().pszTitle;
    results.pop_front();
    return TRUE;
}

void TitlesCancel(void)
{
    std::lock_guard<std::mutex> g(lock);
    ulGeneration++;
    requests.clear();
    DropResults();
    fPosted = false;
    hwndTold = 0;
}

void TitlesEnd(void)
{
    TitlesCancel();
    {
        std::unique_lock<std::mutex> g(lock);
        ended.wait(g, [] { return !fRunning; });
    }
    DosWaitThread(&tidReader, DCWW_WAIT);
}
