// The waveform-audio device count: the sinks of the audio server this user
// plays to, else the sound cards; every other question is refused.
#include "pm.h"

#include "testdir.h"
#include "testpulse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Sends one query with device id 0 and hands back the raw result code. The defaults make up the
// question that is answered, so a refusal test can spoil one argument and leave the rest valid.
ULONG AskCount(char *buffer, ULONG size, USHORT deviceType = MCI_DEVTYPE_WAVEFORM_AUDIO,
               ULONG flags = MCI_SYSINFO_QUANTITY | MCI_WAIT, USHORT message = MCI_SYSINFO)
{
    MCI_SYSINFO_PARMS parms{};
    parms.pszReturn = buffer;
    parms.ulRetSize = size;
    parms.usDeviceType = deviceType;
    return mciSendCommand(0, message, flags, &parms, 0);
}

class DeviceCount : public ::testing::Test {
protected:
    // The 2 given here is the count CountsTheServersSinks expects back as text.
    static void SetUpTestSuite() { server.start(qxtest::TempDir("pulse-server"), 2); }
    static void TearDownTestSuite() { server.stop(); }
    void SetUp() override { ASSERT_TRUE(server.running()) << server.why(); }
    static testpulse::SuiteServer server;
};
testpulse::SuiteServer DeviceCount::server;

TEST_F(DeviceCount, CountsTheServersSinks)
{
    char text[8];
    // Filled with non-zero bytes, so the terminator checked below has to come from the call.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(AskCount(text, sizeof text), MCIERR_SUCCESS);
    EXPECT_STREQ(text, "2");
}

TEST_F(DeviceCount, WithoutAServerCountsTheSoundCards)
{
    const std::string saved = std::getenv("PULSE_SERVER");
    setenv("PULSE_SERVER", ("unix:" + qxtest::TempDir() + "/no-such-socket").c_str(), 1);
    char text[8] = "";
    const ULONG rc = AskCount(text, sizeof text);
    // Put back before the assertion: a failed ASSERT returns at once and would leave later tests
    // with the dead socket path.
    setenv("PULSE_SERVER", saved.c_str(), 1);
    ASSERT_EQ(rc, MCIERR_SUCCESS);
    // What the kernel lists, as the system's own tools see it.
    int cards = 0;
    // With an error code the iterator does not throw; an absent directory gives an empty range and
    // an expected count of 0.
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator("/proc/asound", ec)) {
        const std::string name = e.path().filename().string();
        // The digit at index 4 lets "card0" through and keeps the plain file "cards" out.
        if (name.rfind("card", 0) == 0 && name.size() > 4 && std::isdigit(static_cast<unsigned char>(name[4])))
            ++cards;
    }
    EXPECT_EQ(std::string(text), std::to_string(cards));
}

TEST_F(DeviceCount, OtherQuestionsAndShortBuffersAreRefused)
{
    char text[8] = "keep";
    EXPECT_EQ(AskCount(text, sizeof text, 1), MCIERR_UNSUPPORTED_FUNCTION);  // another device type
    EXPECT_EQ(AskCount(text, sizeof text, MCI_DEVTYPE_WAVEFORM_AUDIO, MCI_WAIT), MCIERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(AskCount(text, sizeof text, MCI_DEVTYPE_WAVEFORM_AUDIO, MCI_SYSINFO_QUANTITY | MCI_WAIT, 0x0001),
              MCIERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(mciSendCommand(0, MCI_SYSINFO, MCI_SYSINFO_QUANTITY | MCI_WAIT, nullptr, 0), MCIERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(AskCount(text, 1), MCIERR_INVALID_BUFFER);  // "2" and its zero need two bytes
    EXPECT_EQ(AskCount(nullptr, 8), MCIERR_INVALID_BUFFER);
    // None of the refusals above wrote to the buffer, not even the one that had room for a single
    // byte.
    EXPECT_STREQ(text, "keep");
}

}  // namespace
