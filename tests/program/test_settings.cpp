// The settings notebook in the real program on an X display of the test's
// own: opened by its command, typed into as a user would, the program ended
// by a signal while it is open; its change in the profile and in effect at
// the next start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pm.h"
#include "proc.h"
#include "resid.h"
#include "testdir.h"
#include "xvfbsuite.h"

namespace fs = std::filesystem;
using namespace proctest;

namespace {

const std::string kProgram = QX_PROGRAM;
const std::string kSend = QX_SEND;
const std::string kXdotool = QX_XDOTOOL;

std::string Base(const std::string &name) { return qxtest::TempDir() + "/" + name; }

class SettingsProcess : public XvfbSuite {
protected:
    static void SetUpTestSuite()
    {
        XvfbSuite::SetUpTestSuite();
        // For xdotool, which the helpers start with this process's environment.
        setenv("DISPLAY", display.c_str(), 1);
    }

    Child Start(const Place &place, const std::string &tag)
    {
        return Child::spawn(
            kProgram, {}, place, tag,
            {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0", kTestCommands});
    }
    static HelperResult Command(const Place &place, ULONG id, const std::string &tag)
    {
        return RunHelper(kSend, {std::to_string(WM_COMMAND), std::to_string(id), "0"}, place, tag);
    }
    static HelperResult Xdotool(const std::vector<std::string> &args, const Place &place, const std::string &tag)
    {
        return RunHelper(kXdotool, args, place, tag);
    }
};

TEST_F(SettingsProcess, MixerTypedInTheOpenNotebookIsSavedAtTheEndAndStartsAfterARestart)
{
    Place place = Place::make(Base("mixer"));
    const std::string marker = place.cwd + "/../mixer-started";
    const std::string mixer = place.cwd + "/../mixer.sh";
    ASSERT_TRUE(qxtest::WriteFile(mixer, "#!/bin/sh\necho started > '" + marker + "'\n"));
    chmod(mixer.c_str(), 0755);

    Child first = Start(place, "first");
    ASSERT_TRUE(WaitReady(kSend, first, place)) << first.err();
    // The command's send waits while the notebook is open.
    Child settings =
        Child::spawn(kSend, {std::to_string(WM_COMMAND), std::to_string(ID_SETTINGS), "0"}, place, "settings");
    HelperResult shown = Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Quavix Setup$"}, place, "shown");
    ASSERT_EQ(shown.code, 0) << "the notebook did not show";
    const std::string window = shown.out.substr(0, shown.out.find('\n'));
    // The keyboard starts at the first tab stop, the General page's first
    // field, the mixer's path.
    ASSERT_EQ(Xdotool({"type", "--window", window, "--delay", "5", mixer}, place, "type").code, 0);
    // Ended by a signal with the notebook open, the program keeps what it shows.
    ASSERT_TRUE(first.signal(SIGTERM));
    ASSERT_EQ(first.wait(20), 0);
    settings.wait(20);
    EXPECT_EQ(ProfileKeys(place.profile())["ExtMixer"], "\"" + mixer + "\"");

    // The next start's mixer button starts that program.
    Child again = Start(place, "again");
    ASSERT_TRUE(WaitReady(kSend, again, place)) << again.err();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(Command(place, ID_MIXER, "mixer").code, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(marker)) << "the mixer did not start";
    ASSERT_TRUE(again.signal(SIGTERM));
    EXPECT_EQ(again.wait(20), 0);
}

}  // namespace
