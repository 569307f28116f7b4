// Plays one module file in a fresh process the way the engine host does: title, load, start, a few seconds, free.
#include "engine_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

int main(int argc, char **argv)
{
    qxfuzz::RunOptions options;
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--loop"))
            options.loop = true;
        else if (!std::strcmp(argv[i], "--hq"))
            options.hq = true;
        else if (!std::strcmp(argv[i], "--seek"))
            options.seek = true;
        else if (!std::strcmp(argv[i], "--no-title"))
            options.title = false;
        else if (!std::strcmp(argv[i], "--heap") && i + 1 < argc)
            options.heapShift = std::atoi(argv[++i]);
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else {
            file = nullptr;
            break;
        }
    }
    if (!file) {
        std::fprintf(stderr, "usage: qxplay [--loop] [--hq] [--seek] [--no-title] [--heap N] FILE\n"
                             "exit 0: played, 3: refused by the engine; a crash kills it by its signal\n");
        return 2;
    }
    // A parent that wants to know where it died passes a shared page; without one
    // the report stays local.
    static qxfuzz::RunReport local{};
    qxfuzz::RunReport *report = &local;
    if (const char *fd = std::getenv("QXFUZZ_REPORT_FD")) {
        void *p = mmap(nullptr, sizeof local, PROT_READ | PROT_WRITE, MAP_SHARED, std::atoi(fd), 0);
        if (p != MAP_FAILED)
            report = static_cast<qxfuzz::RunReport *>(p);
    }
    qxfuzz::runAndExit(nullptr, 0, file, options, report);
}
