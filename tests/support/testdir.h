// Folders and files of a test program: where it may write, and the whole-file
// reads and writes its checks use.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qxtest {

// The test program's own folder: QX_TEST_TMP, which ctest gives every test
// program, or one under the system's temporary folder when run by hand.
inline std::filesystem::path TempRoot()
{
    const char *env = std::getenv("QX_TEST_TMP");
    return env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path() / "quavix-test";
}

// A folder below the root (the root itself for ""), created; emptied first
// when fresh.
inline std::string TempDir(const std::string &sub = "", bool fresh = false)
{
    const std::filesystem::path dir = sub.empty() ? TempRoot() : TempRoot() / sub;
    if (fresh)
        std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// An empty folder for the running test alone, named Suite.Test.
inline std::string TestCaseDir()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return TempDir(std::string(info->test_suite_name()) + "." + info->name(), true);
}

// The whole file, "" when it cannot be read.
inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the file's content; false when it cannot be written.
inline bool WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out.flush());
}

}  // namespace qxtest

namespace qxtest {

// The keys a first start writes to the profile, in the order it writes them,
// with their values as the file holds them; DefaultPath is the home folder.
inline std::vector<std::pair<std::string, std::string>> DefaultProfileKeys(const std::string &home)
{
    return {
        {"DefaultPath", "\"" + home + "\""},
        {"NewAction", "u32:1"},
        {"AutoPlay", "u32:1"},
        {"ConfirmDel", "u32:1"},
        {"BMP_BackGround", "u32:1"},
        {"MiniView", "u32:0"},
        {"ScrollingText", "u32:1"},
        {"QueueLooping", "u32:0"},
        {"AutoClearQueue", "u32:1"},
        {"Minimized", "u32:0"},
        {"RandomizeQue", "u16:0"},
        {"MikMod_Mode", "u16:11"},
        {"DisIntLoops", "u32:0"},
        {"UseTimeCritical", "u32:0"},
        {"ShareDevice", "u32:0"},
        {"PanningSep", "u8:128"},
        {"Reverb", "u8:0"},
        {"OS/2-Device", "u16:0"},
        {"Frequency", "u16:44100"},
        {"BuffSize", "u16:13"},
        {"QXDriver", "u16:1"},
        {"Volume", "u8:128"},
    };
}

}  // namespace qxtest
