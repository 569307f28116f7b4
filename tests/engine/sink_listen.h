// Plays a song through a driver of ours while recording both null sinks of
// the private PulseAudio server; gives the RMS heard on each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine_util.h"
#include "testpulse.h"

namespace enginetest {

inline std::pair<double, double> PlayAndListen(const char *alias, const char *drvCmds, const std::string &song,
                                               UWORD mode, long maxUpdates)
{
    std::string error;
    auto rec0 = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    EXPECT_NE(rec0, nullptr) << error;
    auto rec1 = testpulse::Recorder::start(testpulse::Server::sinkName(1), &error);
    EXPECT_NE(rec1, nullptr) << error;
    if (!rec0 || !rec1)
        return {0, 0};
    int rc = OpenEngine(alias, drvCmds, mode);
    EXPECT_EQ(rc, 0) << qxdrv::StrError(MikMod_errno);
    if (rc == 0) {
        MODULE *m = LoadModule(song);
        EXPECT_NE(m, nullptr) << qxdrv::StrError(MikMod_errno);
        if (m) {
            EXPECT_GT(PlayToEnd(m, true, maxUpdates), 0) << "the song did not end";
            qxdrv::Free(m);
        }
        MikMod_Exit();
    }
    return {testpulse::rms(rec0->stop()), testpulse::rms(rec1->stop())};
}

}  // namespace enginetest
