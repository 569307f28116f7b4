// The real player as the desktop's media controls reach it over the session
// bus (MPRIS 2): playerctl and busctl drive it as media keys and sound menus
// do, every command shows in the info zone, at the sink and in the profile,
// and the player tells the bus of each change. Without a session bus it
// plays as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "playertest.h"
#include "testdir.h"

using namespace e2e;

namespace {

const char kBusName[] = "org.mpris.MediaPlayer2.quavix";
const char kPath[] = "/org/mpris/MediaPlayer2";
const char kRoot[] = "org.mpris.MediaPlayer2";
const char kPlayer[] = "org.mpris.MediaPlayer2.Player";

std::string Base() { return qxtest::TempDir() + "/mpris"; }

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A file URI as a desktop writes it: every byte but the unreserved ones and '/' escaped.
std::string FileUri(const std::string &path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri;
}

// The string busctl shows after "key" s in a dictionary, or "(none)".
std::string EntryOf(const std::string &shown, const std::string &key, const std::string &type = "s")
{
    const std::string head = "\"" + key + "\" " + type + " ";
    size_t at = shown.find(head);
    if (at == std::string::npos)
        return "(none)";
    at += head.size();
    if (shown[at] != '"') {
        size_t end = shown.find(' ', at);
        return shown.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    std::string value;
    for (++at; at < shown.size() && shown[at] != '"'; ++at) {
        if (shown[at] == '\\' && at + 1 < shown.size())
            ++at;
        value += shown[at];
    }
    return value;
}

class Mpris : public PlayerTest {
protected:
    void SetUp() override
    {
        for (const char *tool : {QX_BUSCTL, QX_PLAYERCTL, QX_GDBUS})
            ASSERT_TRUE(Executable(tool)) << "missing tool \"" << tool << "\" (scripts/setup installs it)";
        StartDesktop(Base());
        if (HasFatalFailure())
            return;
        Write(kOne, 60);
        Write(kTwo, 60);
    }

    proctest::HelperResult Run(const std::string &tool, const std::vector<std::string> &args)
    {
        Child c = Child::spawn(tool, args, place, "tool", desktop->env());
        proctest::HelperResult r;
        r.code = c.wait(30);
        r.out = Trimmed(c.out()) + (c.err().empty() ? "" : "\n" + c.err());
        return r;
    }
    // What busctl shows of a property: its signature, then its value.
    std::string Prop(const char *iface, const char *name)
    {
        return Run(QX_BUSCTL, {"--user", "get-property", kBusName, kPath, iface, name}).out;
    }
    proctest::HelperResult Call(const char *iface, const std::vector<std::string> &rest)
    {
        std::vector<std::string> args{"--user", "call", kBusName, kPath, iface};
        args.insert(args.end(), rest.begin(), rest.end());
        return Run(QX_BUSCTL, args);
    }
    proctest::HelperResult Ctl(const std::vector<std::string> &args)
    {
        std::vector<std::string> all{"--player=quavix"};
        all.insert(all.end(), args.begin(), args.end());
        return Run(QX_PLAYERCTL, all);
    }
    // Reads the property until busctl shows it as wanted; the last showing.
    std::string PropUntil(const char *iface, const char *name, const std::string &wanted)
    {
        std::string shown;
        WaitFor(
            20, [&] { return (shown = Prop(iface, name)) == wanted || !program.running(); }, 100);
        return shown;
    }
    std::string Title() { return EntryOf(Prop(kPlayer, "Metadata"), "xesam:title"); }
    std::string TitleUntil(const std::string &wanted)
    {
        std::string t;
        WaitFor(
            20, [&] { return (t = Title()) == wanted || !program.running(); }, 100);
        return t;
    }
    double RecordedSound(double seconds)
    {
        std::string error;
        auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
        EXPECT_NE(rec, nullptr) << error;
        if (!rec)
            return -1;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return SoundSeconds(rec->stop());
    }
};

TEST_F(Mpris, TheDesktopsMediaControlsWorkThePlayerThroughItsQueueCommands)
{
    std::ofstream(place.profile()) << "[Quavix]\nNewAction=u32:1\nQueueLooping=u32:1\nVolume=u8:100\n";
    Start({paths.at(&kOne)});
    ASSERT_FALSE(HasFatalFailure());
    Zone playing = ZoneUntil([](const Zone &z) { return z.state == "Playing" && z.seconds >= 1; }, 40);
    ASSERT_EQ(playing.state, "Playing") << Diagnosis();

    // Who the player is.
    EXPECT_EQ(Run(QX_BUSCTL, {"--user", "status", kBusName}).code, 0) << "no " << kBusName << " on the bus";
    EXPECT_EQ(Prop(kRoot, "Identity"), "s \"Quavix\"");
    EXPECT_EQ(Prop(kRoot, "DesktopEntry"), "s \"org.quavix.Quavix\"");
    EXPECT_EQ(Prop(kRoot, "SupportedUriSchemes"), "as 1 \"file\"");
    const std::string types = Prop(kRoot, "SupportedMimeTypes");
    for (const char *type : {"audio/x-mod", "audio/x-s3m", "audio/x-stm", "audio/x-xm", "audio/x-it"})
        EXPECT_NE(types.find(std::string("\"") + type + "\""), std::string::npos) << type << " missing: " << types;
    EXPECT_EQ(Prop(kRoot, "CanQuit"), "b true");
    EXPECT_EQ(Prop(kRoot, "HasTrackList"), "b false");
    EXPECT_EQ(Prop(kPlayer, "CanSeek"), "b false");
    EXPECT_EQ(Prop(kPlayer, "CanControl"), "b true");

    // What plays: the song's name, its file, a track of its own; the settings.
    EXPECT_EQ(Prop(kPlayer, "PlaybackStatus"), "s \"Playing\"");
    std::string meta = Prop(kPlayer, "Metadata");
    EXPECT_EQ(EntryOf(meta, "xesam:title"), kOne.title) << meta;
    EXPECT_EQ(EntryOf(meta, "xesam:url"), FileUri(paths.at(&kOne))) << meta;
    const std::string firstTrack = EntryOf(meta, "mpris:trackid", "o");
    EXPECT_EQ(firstTrack.rfind("/org/quavix/", 0), 0u) << meta;
    EXPECT_EQ(Prop(kPlayer, "Volume"), "d 0.78125");  // 100 of 128
    EXPECT_EQ(Prop(kPlayer, "LoopStatus"), "s \"Playlist\"");
    EXPECT_EQ(Prop(kPlayer, "Shuffle"), "b false");
    long long position = -1;
    std::sscanf(Prop(kPlayer, "Position").c_str(), "x %lld", &position);
    EXPECT_GE(position, 1000000) << "the zone showed " << playing.seconds << " s";

    // A second song from its URI, queued after the first.
    proctest::HelperResult open = Call(kPlayer, {"OpenUri", "s", FileUri(paths.at(&kTwo))});
    EXPECT_EQ(open.code, 0) << open.out;
    EXPECT_EQ(ZoneUntil([](const Zone &z) { return z.count == 2; }, 20).count, 2) << Diagnosis();
    // Nothing but a local file.
    for (const char *bad : {"http://example.invalid/a.xm", "file://otherhost/tmp/a.xm", "a.xm", ""}) {
        proctest::HelperResult refused = Call(kPlayer, {"OpenUri", "s", bad});
        EXPECT_NE(refused.code, 0) << bad << ": " << refused.out;
        EXPECT_NE(refused.out.find("local file"), std::string::npos) << bad << ": " << refused.out;
    }

    // Play/pause pauses the song itself, and resumes it.
    ASSERT_EQ(Ctl({"play-pause"}).code, 0);
    EXPECT_EQ(PropUntil(kPlayer, "PlaybackStatus", "s \"Paused\""), "s \"Paused\"");
    EXPECT_EQ(ZoneUntil([](const Zone &z) { return z.state == "Paused"; }, 20).state, "Paused") << Diagnosis();
    EXPECT_LT(RecordedSound(1), 0.1) << "sound comes while paused";
    EXPECT_EQ(Trimmed(Ctl({"status"}).out), "Paused");
    ASSERT_EQ(Ctl({"play-pause"}).code, 0);
    EXPECT_EQ(PropUntil(kPlayer, "PlaybackStatus", "s \"Playing\""), "s \"Playing\"");
    EXPECT_EQ(ZoneUntil([](const Zone &z) { return z.state == "Playing"; }, 20).state, "Playing") << Diagnosis();
    EXPECT_GT(RecordedSound(1.5), 0.5) << "no sound after resuming";
    // Play while playing and Pause twice change nothing more than once.
    ASSERT_EQ(Ctl({"play"}).code, 0);
    ASSERT_EQ(Ctl({"pause"}).code, 0);
    ASSERT_EQ(Ctl({"pause"}).code, 0);
    EXPECT_EQ(PropUntil(kPlayer, "PlaybackStatus", "s \"Paused\""), "s \"Paused\"");
    ASSERT_EQ(Ctl({"play"}).code, 0);
    EXPECT_EQ(PropUntil(kPlayer, "PlaybackStatus", "s \"Playing\""), "s \"Playing\"");

    // Next: the bus hears of the new song as it starts.
    Child monitor =
        Child::spawn(QX_GDBUS, {"monitor", "--session", "--dest", kBusName}, place, "monitor", desktop->env());
    ASSERT_TRUE(WaitFor(20, [&] { return monitor.out().find("is owned by") != std::string::npos; }))
        << monitor.out() << monitor.err();
    ASSERT_EQ(Ctl({"next"}).code, 0);
    EXPECT_EQ(TitleUntil(kTwo.title), kTwo.title);
    Zone second = ZoneUntil([](const Zone &z) { return z.song == 2 && z.state == "Playing"; }, 20);
    EXPECT_EQ(second.title, kTwo.title) << Diagnosis();
    meta = Prop(kPlayer, "Metadata");
    EXPECT_NE(EntryOf(meta, "mpris:trackid", "o"), firstTrack) << meta;
    EXPECT_EQ(EntryOf(meta, "xesam:url"), FileUri(paths.at(&kTwo))) << meta;
    const std::string told = std::string("'xesam:title': <'") + kTwo.title + "'>";
    EXPECT_TRUE(WaitFor(10, [&] { return monitor.out().find(told) != std::string::npos; }))
        << "no PropertiesChanged with the new title:\n"
        << monitor.out();
    EXPECT_NE(monitor.out().find("PropertiesChanged ('org.mpris.MediaPlayer2.Player', {'Metadata'"), std::string::npos)
        << monitor.out();

    // The volume, in the engine's 0 to 128.
    ASSERT_EQ(Ctl({"volume", "0.5"}).code, 0);
    EXPECT_EQ(PropUntil(kPlayer, "Volume", "d 0.5"), "d 0.5");
    EXPECT_TRUE(WaitFor(
        10, [&] { return ReadControl("Volume")["description"] == "64"; }, 100))
        << ReadControl("Volume").out;
    EXPECT_NE(monitor.out().find("'Volume': <0.5>"), std::string::npos) << monitor.out();

    // Loop and shuffle are the settings, saved as the settings are, and they
    // decide whether there is a next song after the last.
    EXPECT_EQ(Prop(kPlayer, "CanGoNext"), "b true");
    ASSERT_EQ(Ctl({"loop", "None"}).code, 0);
    EXPECT_EQ(PropUntil(kPlayer, "LoopStatus", "s \"None\""), "s \"None\"");
    EXPECT_EQ(PropUntil(kPlayer, "CanGoNext", "b false"), "b false");
    EXPECT_EQ(proctest::ProfileKeys(place.profile())["QueueLooping"], "u32:0");
    ASSERT_EQ(Ctl({"shuffle", "On"}).code, 0);
    EXPECT_EQ(PropUntil(kPlayer, "Shuffle", "b true"), "b true");
    EXPECT_EQ(PropUntil(kPlayer, "CanGoNext", "b true"), "b true");
    EXPECT_EQ(proctest::ProfileKeys(place.profile())["RandomizeQue"], "u16:1");
    EXPECT_EQ(Trimmed(Ctl({"shuffle"}).out), "On");
    // A loop of one track is not a state the queue has.
    Ctl({"loop", "Track"});
    EXPECT_EQ(Prop(kPlayer, "LoopStatus"), "s \"None\"");
    ASSERT_EQ(Ctl({"shuffle", "Off"}).code, 0);
    EXPECT_EQ(PropUntil(kPlayer, "Shuffle", "b false"), "b false");

    // Previous goes back to the first song.
    ASSERT_EQ(Ctl({"previous"}).code, 0);
    EXPECT_EQ(TitleUntil(kOne.title), kOne.title);
    EXPECT_EQ(ZoneUntil([](const Zone &z) { return z.song == 1 && z.state == "Playing"; }, 20).song, 1) << Diagnosis();

    // Stop stops the song and keeps the queue, also when asked twice.
    ASSERT_EQ(Ctl({"stop"}).code, 0);
    EXPECT_EQ(PropUntil(kPlayer, "PlaybackStatus", "s \"Stopped\""), "s \"Stopped\"");
    Zone stopped = ZoneUntil([](const Zone &z) { return z.state == "Stopped"; }, 20);
    EXPECT_EQ(stopped.state, "Stopped") << Diagnosis();
    EXPECT_LT(RecordedSound(1), 0.1) << "sound comes after the stop";
    ASSERT_EQ(Ctl({"stop"}).code, 0);
    EXPECT_EQ(Prop(kPlayer, "Position"), "x 0");
    EXPECT_EQ(ZoneUntil([](const Zone &z) { return z.state == "Stopped"; }, 20).count, 2) << Diagnosis();
    EXPECT_EQ(Title(), kOne.title) << "the stopped song keeps its name";

    // Quit closes the player as its own close does: the volume is saved.
    proctest::HelperResult quit = Call(kRoot, {"Quit"});
    EXPECT_EQ(quit.code, 0) << quit.out;
    int code = program.wait(20);
    ASSERT_NE(code, -1) << "the player still runs after Quit" << Diagnosis();
    EXPECT_EQ(code, 0) << program.err();
    EXPECT_EQ(proctest::ProfileKeys(place.profile())["Volume"], "u8:64");
    // And it leaves the bus.
    EXPECT_EQ(Run(QX_BUSCTL, {"--user", "status", kBusName}).code == 0, false);
}

TEST_F(Mpris, ASongThatEndsByItselfIsToldAndANamelessSongGoesByItsFileName)
{
    const Song nameless{"nameless tune.xm", ""};
    Write(nameless, 3);
    // Looping, the short song plays on until the second one is queued, however long that takes.
    std::ofstream(place.profile()) << "[Quavix]\nNewAction=u32:1\nQueueLooping=u32:1\n";
    Start({paths.at(&nameless)});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(TitleUntil(nameless.file), nameless.file);
    EXPECT_EQ(Prop(kPlayer, "PlaybackStatus"), "s \"Playing\"");
    Child monitor =
        Child::spawn(QX_GDBUS, {"monitor", "--session", "--dest", kBusName}, place, "monitor", desktop->env());
    ASSERT_TRUE(WaitFor(20, [&] { return monitor.out().find("is owned by") != std::string::npos; }))
        << monitor.out() << monitor.err();
    EXPECT_EQ(Call(kPlayer, {"OpenUri", "s", FileUri(paths.at(&kTwo))}).code, 0);
    // The first song ends on its own and the queue goes on.
    const std::string told = std::string("'xesam:title': <'") + kTwo.title + "'>";
    EXPECT_TRUE(WaitFor(30, [&] { return monitor.out().find(told) != std::string::npos; }))
        << "no PropertiesChanged with the next song's title:\n"
        << monitor.out() << Diagnosis();
    EXPECT_EQ(ZoneUntil([](const Zone &z) { return z.song == 2 && z.state == "Playing"; }, 20).title, kTwo.title)
        << Diagnosis();
    EXPECT_EQ(Prop(kPlayer, "PlaybackStatus"), "s \"Playing\"");
}

TEST_F(Mpris, WithoutASessionBusThePlayerPlaysAsBeforeAndSaysNothing)
{
    std::ofstream(place.profile()) << "[Quavix]\n";
    std::string error;
    auto heard = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(heard, nullptr) << error;
    const std::string nowhere = "unix:path=" + place.cwd + "/no-bus-here";
    program = Child::spawn(QX_PROGRAM, {paths.at(&kOne)}, place, "quavix",
                           {"DISPLAY=" + desktop->display(), "QT_QPA_PLATFORM=xcb",
                            "DBUS_SESSION_BUS_ADDRESS=" + nowhere, "XDG_RUNTIME_DIR=" + place.xdg});
    ASSERT_TRUE(program.started());
    std::vector<int16_t> samples;
    EXPECT_TRUE(WaitFor(
        40,
        [&] {
            samples = heard->stop();
            heard = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
            return !heard || !program.running() || SoundSeconds(samples) > 0.5;
        },
        2000))
        << "no sound from the player without a session bus; it said:\n"
        << program.err();
    ASSERT_NE(heard, nullptr) << error;
    EXPECT_TRUE(program.running()) << program.err();
    EXPECT_GT(SoundSeconds(samples), 0.5);
    // It took no name on the desktop's bus, and said nothing of the bus it lacks.
    EXPECT_EQ(Run(QX_BUSCTL, {"--user", "status", kBusName}).code == 0, false);
    const std::string said = program.err() + program.out();
    for (const char *word : {"bus", "Bus", "BUS"})
        EXPECT_EQ(said.find(word), std::string::npos) << said;
}

}  // namespace
