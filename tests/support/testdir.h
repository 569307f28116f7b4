// Folders and files of a test program: where it may write, and the whole-file
// reads and writes and folder listings its checks use.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

// The names in a folder (files, folders, links, hidden ones too), sorted.
inline std::vector<std::string> ListDir(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces the file's content; false when it cannot be written.
inline bool WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out.flush());
}

}  // namespace qxtest
