// The profile store under writes from several threads at once: every write
// lands and the file stays whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pm.h"
#include "testdir.h"

namespace fs = std::filesystem;

// Four threads each write 25 keys into one profile, the even-numbered ones through a shared handle
// and the odd ones through a handle they open themselves, reading every value back at once. After
// all have joined, a newly opened handle must find all 100 values.
TEST(PrfThreads, ConcurrentWritersAllLand)
{
    fs::path dir = qxtest::TempDir("concurrent", true);
    const std::string ini = (dir / "Quavix.ini").string();

    HINI shared = PrfOpenProfile(0, ini.c_str());
    ASSERT_NE(shared, NULLHANDLE);
    constexpr int kThreads = 4, kWrites = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Half the threads use their own handle on the same file.
            HINI h = t % 2 == 0 ? shared : PrfOpenProfile(0, ini.c_str());
            for (int i = 0; i < kWrites; ++i) {
                std::string key = "T" + std::to_string(t) + "_" + std::to_string(i);
                // Thread 2, write 7 stores 2007; as i stays below 1000, no two keys share a value
                // and a mix-up shows.
                ULONG v = static_cast<ULONG>(t * 1000 + i);
                EXPECT_TRUE(PrfWriteProfileData(h, "Quavix", key.c_str(), &v, 4));
                ULONG back = 0, cb = 4;
                EXPECT_TRUE(PrfQueryProfileData(h, "Quavix", key.c_str(), &back, &cb));
                EXPECT_EQ(back, v);
            }
            if (h != shared)
                PrfCloseProfile(h);
        });
    }
    // Even-numbered threads use the shared handle until they end, so it is closed only after the
    // joins.
    for (auto &th : threads)
        th.join();
    PrfCloseProfile(shared);

    HINI h = PrfOpenProfile(0, ini.c_str());
    ASSERT_NE(h, NULLHANDLE);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kWrites; ++i) {
            std::string key = "T" + std::to_string(t) + "_" + std::to_string(i);
            ULONG back = 0, cb = 4;
            ASSERT_TRUE(PrfQueryProfileData(h, "Quavix", key.c_str(), &back, &cb)) << key;
            EXPECT_EQ(back, static_cast<ULONG>(t * 1000 + i));
        }
    PrfCloseProfile(h);
    // The profile must be the directory's only entry: a leftover helper file would make this 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}
