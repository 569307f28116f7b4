// The profile reader: the file is opened as a profile, and the next writes
// put the whole profile back in its written form. That form reads back as
// itself, and a file the store refuses to write is left as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pm.h"

namespace {

std::string gPath;

std::string slurp()
{
    std::string text;
    if (FILE *f = std::fopen(gPath.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

void spit(const std::uint8_t *data, std::size_t size)
{
    FILE *f = std::fopen(gPath.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
}

// One value and then another, so that at least one of them changes the
// profile whatever the file held, and the file is rewritten.
bool writeProbe(HINI hini)
{
    return PrfWriteProfileString(hini, "qxfuzz", "probe", "1") && PrfWriteProfileString(hini, "qxfuzz", "probe", "2");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The store syncs every write: on tmpfs that costs nothing.
    gPath = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    gPath += "/qxfuzz-" + std::to_string(getpid()) + ".ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    spit(data, size);
    const std::string input(reinterpret_cast<const char *>(data), size);
    HINI hini = PrfOpenProfile(NULLHANDLE, gPath.c_str());
    if (hini == NULLHANDLE) {
        if (slurp() != input)
            std::abort();
        std::remove(gPath.c_str());
        return 0;
    }
    const bool written = writeProbe(hini);
    PrfCloseProfile(hini);
    const std::string first = slurp();
    // A store that refuses the file may say so only when the writes reach it.
    if (!written || first == input) {
        if (first != input)
            std::abort();
        std::remove(gPath.c_str());
        return 0;
    }
    hini = PrfOpenProfile(NULLHANDLE, gPath.c_str());
    if (hini == NULLHANDLE)
        std::abort();
    char value[8];
    if (PrfQueryProfileString(hini, "qxfuzz", "probe", nullptr, value, sizeof value) != 2 ||
        std::strcmp(value, "2") != 0)
        std::abort();
    if (!writeProbe(hini))
        std::abort();
    PrfCloseProfile(hini);
    if (slurp() != first)
        std::abort();
    std::remove(gPath.c_str());
    return 0;
}
