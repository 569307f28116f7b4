// An X server (Xvfb) of a test suite's own: started before its first test,
// ended after its last; a test fails at once when the server did not start.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "proc.h"
#include "testdir.h"

namespace proctest {

class XvfbSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Place p = Place::make(qxtest::TempDir() + "/xvfb");
        serverLog = p.cwd + "/../xvfb.err";
        server = std::make_unique<Child>();
        std::string error;
        display = StartXvfb(server.get(), p, "xvfb", &error);
        if (display.empty())
            ADD_FAILURE() << error;
    }
    static void TearDownTestSuite()
    {
        // Ended politely, so that the server removes its socket.
        server->end(10);
        server.reset();
    }
    void SetUp() override { ASSERT_FALSE(display.empty()); }

    inline static std::string display;
    // What the server wrote: its clients' connections, with their pids.
    inline static std::string serverLog;
    inline static std::unique_ptr<Child> server;
};

}  // namespace proctest
