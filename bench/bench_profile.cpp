// Profile store: opening large profiles (keys of one application, the whole
// 16 MiB a profile may hold) and a burst of writes as the settings save does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pm.h"

namespace fs = std::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A profile of one application whose keys fill about cb bytes.
size_t writeProfile(const fs::path &p, size_t cb)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    std::string text = "[Quavix]\n";
    size_t lines = 0;
    char line[64];
    for (;;) {
        int n = std::snprintf(line, sizeof line, "k%07zu=u8:1\n", lines);
        if (text.size() + static_cast<size_t>(n) > cb)
            break;
        text.append(line, static_cast<size_t>(n));
        lines++;
    }
    out << text;
    return lines;
}

double openSeconds(const fs::path &p)
{
    auto t0 = std::chrono::steady_clock::now();
    HINI h = PrfOpenProfile(0, p.c_str());
    double s = seconds(t0);
    if (h == NULLHANDLE) {
        std::fprintf(stderr, "bench_profile: %s did not open\n", p.c_str());
        std::exit(1);
    }
    PrfCloseProfile(h);
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    // The old quadratic reader needs minutes for the largest file: a limit
    // in MiB keeps a run of it short.
    double maxMiB = argc > 1 ? std::atof(argv[1]) : 16.0;
    char tmpl[] = "/tmp/bench_profile.XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    fs::path dir = tmpl;
    fs::path ini = dir / "Quavix.ini";

    for (double mib : {0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 16.0}) {
        if (mib > maxMiB)
            break;
        size_t cb = mib >= 16.0 ? (16u << 20) : static_cast<size_t>(mib * (1 << 20));
        size_t lines = writeProfile(ini, cb);
        std::printf("open profile of %zu keys (%.3g MiB): %.3f s\n", lines, mib, openSeconds(ini));
    }

    // The 22 keys of a settings save on a first start, from an empty file.
    fs::remove(ini);
    HINI h = PrfOpenProfile(0, ini.c_str());
    auto t0 = std::chrono::steady_clock::now();
    if (PrfBeginUpdate(h) == FALSE)
        return 1;
    for (int i = 0; i < 22; i++) {
        ULONG v = static_cast<ULONG>(i);
        std::string key = "Key" + std::to_string(i);
        PrfWriteProfileData(h, "Quavix", key.c_str(), &v, 4);
    }
    PrfEndUpdate(h);
    std::printf("burst of 22 writes on a new profile: %.2f ms\n", seconds(t0) * 1000);
    PrfCloseProfile(h);
    fs::remove_all(dir);
    return 0;
}
