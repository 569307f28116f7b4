// What the program's engine (the client library) tells of the host's engine:
// the version of the libmikmod that really plays, and our three drivers' numbers.
#include "engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The system's libmikmod's own answer, from a program that links it.
long RuntimeVersion()
{
    FILE *p = popen(QX_VERSION_PROBE, "r");
    if (!p)
        return -1;
    long v = -1;
    if (fscanf(p, "%ld", &v) != 1)
        v = -1;
    pclose(p);
    return v;
}

TEST(HostEngine, VersionIsTheRuntimeLibrarys)
{
    const long runtime = RuntimeVersion();
    ASSERT_GT(runtime, 0) << "the probe did not answer";
    MikMod_RegisterAllDrivers();
    EXPECT_EQ(MikMod_GetVersion(), runtime);
    // Asked once: the same answer after the host that gave it is gone.
    MikMod_errno = MMERR_OPENING_AUDIO;
    EXPECT_EQ(MikMod_GetVersion(), runtime);
    EXPECT_EQ(MikMod_errno, MMERR_OPENING_AUDIO) << "asking for the version is no failing call";
}

TEST(HostEngine, OurDriversKeepTheirNumbers)
{
    MikMod_RegisterAllDrivers();
    const struct {
        const char *alias;
        int number;
    } kDrivers[] = {{"dart", 1}, {"os2", 2}, {"os2gus", 3}, {"no-such-driver", 0}};
    for (const auto &d : kDrivers)
        EXPECT_EQ(MikMod_DriverFromAlias(d.alias), d.number) << d.alias;
}

}  // namespace
