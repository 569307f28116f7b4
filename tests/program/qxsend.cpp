// Test helper: reaches the running copy's main window through the rendezvous.
//   qxsend pid             prints the running copy's process id
//   qxsend MSG MP1 MP2     sends the message (numbers) and prints the result
// Exit codes: 0 done, 2 no copy runs, 3 the copy did not answer, 64 bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pm.h"

static bool Number(const char *psz, unsigned long *pul)
{
    char *end = nullptr;
    *pul = strtoul(psz, &end, 0);
    return *psz && end && *end == 0;
}

int main(int argc, char *argv[])
{
    unsigned long ulMsg = 0, ulMp1 = 0, ulMp2 = 0;
    bool fPid = argc == 2 && strcmp(argv[1], "pid") == 0;
    if (!fPid && !(argc == 4 && Number(argv[1], &ulMsg) && Number(argv[2], &ulMp1) && Number(argv[3], &ulMp2))) {
        fprintf(stderr, "usage: qxsend pid | qxsend MSG MP1 MP2\n");
        return 64;
    }
    PVOID pShared = nullptr;
    APIRET rc = DosGetNamedSharedMem(&pShared, "\\sharemem\\QX_HWND", PAG_READ);
    if (rc != NO_ERROR) {
        printf("no copy (rc %lu)\n", static_cast<unsigned long>(rc));
        return 2;
    }
    HWND hwnd = *static_cast<HWND *>(pShared);
    ULONG pid = 0, tidRemote = 0;
    if (!WinQueryWindowProcess(hwnd, &pid, &tidRemote)) {
        printf("no answer\n");
        return 3;
    }
    if (fPid) {
        printf("%lu\n", static_cast<unsigned long>(pid));
        return 0;
    }
    MRESULT mr = WinSendMsg(hwnd, static_cast<ULONG>(ulMsg), MPFROMLONG(ulMp1), MPFROMLONG(ulMp2));
    printf("%lu\n", static_cast<unsigned long>(LONGFROMMR(mr)));
    return 0;
}
