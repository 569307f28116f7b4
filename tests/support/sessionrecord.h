// What the session recorder (tests/platform/peers/session_recorder.cpp)
// wrote about one run of itself, read back for the tests that start it.
#pragma once

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testdir.h"

namespace qxtest {

struct SessionRecord {
    std::map<std::string, std::string> fields;  // "argc" -> "1", "fds" -> "0 1 2", ...

    std::string operator[](const std::string &key) const
    {
        const auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    }
    long number(const std::string &key) const { return std::stol("0" + (*this)[key]); }
    std::vector<int> fds() const
    {
        std::vector<int> out;
        std::istringstream in((*this)["fds"]);
        for (int fd; in >> fd;)
            out.push_back(fd);
        return out;
    }
};

// The records in dir ("PID.rec" each), in the order of their names.
inline std::vector<SessionRecord> SessionRecords(const std::string &dir)
{
    std::vector<SessionRecord> out;
    for (const std::string &name : ListDir(dir)) {
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".rec") != 0)
            continue;
        SessionRecord r;
        std::istringstream in(ReadFile(dir + "/" + name));
        for (std::string line; std::getline(in, line);) {
            const size_t space = line.find(' ');
            r.fields[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Waits until dir holds count records (a started program writes its own as
// soon as it runs); what is there after 30 s otherwise.
inline std::vector<SessionRecord> AwaitSessionRecords(const std::string &dir, size_t count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<SessionRecord> got;
    while ((got = SessionRecords(dir)).size() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return got;
}

}  // namespace qxtest
