// Control-program services on POSIX: threads and priorities, sleeping, file deletion.
#include "pm.h"

#include "oserror.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<TID> nextTid{1};

// Threads are joinable so that DosWaitThread can wait for one to be gone; a
// thread that no one waits for is joined by the next creation after it ended.
// Never destroyed: a thread may still be ending while the process exits.
struct Threads {
    std::mutex lock;
    std::map<TID, pthread_t> running;  // not yet done with their procedure
    std::map<TID, pthread_t> ended;    // done, not yet joined
};
Threads &threads = *new Threads;

struct ThreadStart {
    PFNTHREAD pfn;
    PVOID pArg;
    TID id;
};

void *ThreadMain(void *p)
{
    ThreadStart start = *static_cast<ThreadStart *>(p);
    delete static_cast<ThreadStart *>(p);
    start.pfn(start.pArg);
    std::lock_guard<std::mutex> g(threads.lock);
    auto it = threads.running.find(start.id);
    // Absent when a waiter has claimed it already.
    if (it != threads.running.end()) {
        threads.ended[it->first] = it->second;
        threads.running.erase(it);
    }
    return nullptr;
}

void ReapEnded()
{
    std::map<TID, pthread_t> ended;
    {
        std::lock_guard<std::mutex> g(threads.lock);
        ended.swap(threads.ended);
    }
    for (auto &e : ended)
        pthread_join(e.second, nullptr);
}

// The id is stored through store() before the thread exists, so the thread
// can clear it when it ends without ever being overwritten by its creator.
template <typename Store>
APIRET CreateThread(Store store, PFNTHREAD pfn, PVOID pArg, ULONG cbStack)
{
    if (!pfn)
        return ERROR_INVALID_PARAMETER;
    // Those that ended by the process's exit are joined then.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(ReapEnded); });
    ReapEnded();
    TID id = nextTid.fetch_add(1);
    if (id == 0)
        id = nextTid.fetch_add(1);
    store(id);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The stack size asked for is a minimum; the engine's mixer and the
    // sanitizers need more than a small thread stack of another system.
    size_t cb = cbStack < 256 * 1024 ? 256 * 1024 : cbStack;
    pthread_attr_setstacksize(&attr, cb);
    auto *start = new ThreadStart{pfn, pArg, id};
    pthread_t thread;
    // Registered before it runs, so that its end always finds its entry.
    std::unique_lock<std::mutex> g(threads.lock);
    int rc = pthread_create(&thread, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        g.unlock();
        delete start;
        store(0);
        return ERROR_TOO_MANY_THREADS;
    }
    threads.running[id] = thread;
    return NO_ERROR;
}

}  // namespace

APIRET DosCreateThread(TID *ptid, PFNTHREAD pfn, PVOID pArg, ULONG, ULONG cbStack)
{
    if (!ptid)
        return ERROR_INVALID_PARAMETER;
    return CreateThread([ptid](TID id) { *ptid = id; }, pfn, pArg, cbStack);
}

APIRET DosCreateThread(std::atomic<TID> *ptid, PFNTHREAD pfn, PVOID pArg, ULONG, ULONG cbStack)
{
    if (!ptid)
        return ERROR_INVALID_PARAMETER;
    return CreateThread([ptid](TID id) { ptid->store(id); }, pfn, pArg, cbStack);
}

APIRET DosWaitThread(TID *ptid, ULONG option)
{
    if (!ptid || *ptid == 0 || option != DCWW_WAIT)
        return ERROR_INVALID_PARAMETER;
    pthread_t thread;
    {
        std::lock_guard<std::mutex> g(threads.lock);
        std::map<TID, pthread_t> *from = threads.running.count(*ptid) ? &threads.running : &threads.ended;
        auto it = from->find(*ptid);
        if (it == from->end())
            return ERROR_INVALID_THREADID;
        thread = it->second;
        from->erase(it);
    }
    pthread_join(thread, nullptr);
    return NO_ERROR;
}

APIRET DosSetPriority(ULONG scope, ULONG prtyClass, LONG, ULONG id)
{
    if (scope != PRTYS_THREAD || id != 0)
        return ERROR_INVALID_PARAMETER;
    if (prtyClass != PRTYC_TIMECRITICAL)
        return NO_ERROR;
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0)
        return ERROR_ACCESS_DENIED;
    return NO_ERROR;
}

APIRET DosSleep(ULONG msec)
{
    timespec ts{static_cast<time_t>(msec / 1000), static_cast<long>(msec % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return NO_ERROR;
}

APIRET DosDelete(PCSZ pszFile)
{
    if (!pszFile || !*pszFile)
        return ERROR_FILE_NOT_FOUND;
    if (unlink(pszFile) == 0)
        return NO_ERROR;
    return qxp::errorFromErrno(errno);
}
