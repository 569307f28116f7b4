// The media player service on a private session bus, worked with busctl as
// another program works it: what it answers from the report, the commands it
// hands on from the event loop, the URIs it refuses, and the instance name it
// takes when its own is held.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pmmedia.h"
#include "proc.h"
#include "testdir.h"
#include "winsetup.h"

namespace {

using proctest::Child;
using proctest::Place;

// One command as the callback got it. The text is copied into a string, so a record does not
// depend on how long the service keeps its pointer.
struct Heard {
    ULONG ulCmd;
    ULONG ulArg;
    std::string arg;
};
// Filled by Record and shared by the whole suite, so SetUp empties it, and a test that checks
// several commands empties it again between them.
std::vector<Heard> heard;

void Record(HWND, ULONG ulCmd, ULONG ulArg, PCSZ pszArg) { heard.push_back({ulCmd, ulArg, pszArg ? pszArg : ""}); }
// A fixed number found in no report here, so reading it back shows that the position came from
// this callback.
long long Position(HWND) { return 1234567; }

const PCSZ apszTypes[] = {"audio/x-mod", "audio/x-xm"};

// Builds a report in which track id 0 means stopped and any other id means playing. A length of -1
// stands for one that is not known.
MEDIASTATE State(ULONG idTrack, const char *title, const char *file, long long length)
{
    MEDIASTATE s;
    // Fields not set below stay zero, so two reports differ by the arguments alone.
    memset(&s, 0, sizeof s);
    s.ulStatus = idTrack ? MMS_PLAYING : MMS_STOPPED;
    s.idTrack = idTrack;
    strcpy(s.szTitle, title);
    strcpy(s.szFile, file);
    s.llLengthUs = length;
    // 96 on a scale of 128 is the 0.75 the Volume property is expected to show.
    s.ulVolume = 96;
    return s;
}

class Media : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        place = new Place(Place::make(qxtest::TempDir("media")));
        bus = new Child(
            Child::spawn(QX_DBUS_DAEMON,
                         {"--session", "--nofork", "--address=unix:path=" + place->xdg + "/bus", "--print-address=1"},
                         *place, "bus"));
        // Waits up to 4 seconds, 400 steps of 10 ms, for the first whole line of output, which is
        // the address the daemon was told to print. It gives up early if the daemon exits.
        for (int i = 0; i < 400 && bus->running() && bus->out().find('\n') == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Without a newline this takes the whole output, so a daemon that printed nothing leaves
        // the address empty and SetUp fails with its error text.
        address = bus->out().substr(0, bus->out().find('\n'));
        // Before the toolkit's first look at the session bus.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        qxt::testHab();
    }
    static void TearDownTestSuite()
    {
        // The reverse of the order of creation: the daemon was spawned in the place, and its
        // socket path lies below it.
        delete bus;
        delete place;
    }

    void SetUp() override
    {
        ASSERT_FALSE(address.empty()) << "the private session bus did not start: " << bus->err();
        heard.clear();
    }
    // Runs after tests that failed halfway too. One registration can stand at a time, so one left
    // behind would make the next test's Register fail.
    void TearDown() override { MediaUnregister(); }

    static BOOL Register(const char *name, const MEDIASTATE &s)
    {
        MEDIAREG reg;
        memset(&reg, 0, sizeof reg);
        reg.pszName = name;
        reg.pszIdentity = "Test Player";
        reg.pszDesktopEntry = "org.example.Test";
        reg.apszMimeTypes = apszTypes;
        reg.cMimeTypes = 2;
        reg.pfnCommand = Record;
        reg.pfnPosition = Position;
        return MediaRegister(1, &reg, &s);
    }

    // busctl run to its end while this thread's event loop serves the bus;
    // its exit code, and what it printed.
    static proctest::HelperResult Busctl(const std::vector<std::string> &args)
    {
        // The "--" ends busctl's options, so a value such as "-0.2" is taken as an argument.
        std::vector<std::string> all{"--user", "--"};
        all.insert(all.end(), args.begin(), args.end());
        // The address is handed over so that --user means the private bus, and the C locale fixes
        // the form of the printed text.
        Child c = Child::spawn(QX_BUSCTL, all, *place, "busctl", {"DBUS_SESSION_BUS_ADDRESS=" + address, "LC_ALL=C"});
        // The service answers from this thread's event loop. Blocking in wait() here would leave
        // busctl without a reply, so the loop is run until the child has ended.
        while (c.running())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        proctest::HelperResult r;
        r.code = c.wait(0);
        // Both streams are joined so that a refusal's text can be searched, and the line ends are
        // cut so that replies can be compared exactly.
        r.out = c.out() + c.err();
        while (!r.out.empty() && r.out.back() == '\n')
            r.out.pop_back();
        return r;
    }
    static std::string Get(const char *busName, const char *iface, const char *prop)
    {
        // The exit code is dropped; a failed read shows up as error text that does not match the
        // expected value.
        return Busctl({"get-property", busName, "/org/mpris/MediaPlayer2", iface, prop}).out;
    }
    // The commands handed on once the event loop has run.
    static void Pump()
    {
        // A command is handed on from the event loop, not inside the bus call, so it may still be
        // waiting when busctl has ended. A round returns early when nothing is pending.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    static Place *place;
    static Child *bus;
    static std::string address;
};
Place *Media::place = nullptr;
Child *Media::bus = nullptr;
std::string Media::address;

const char kName[] = "org.mpris.MediaPlayer2.qxtest";
const char kPlayer[] = "org.mpris.MediaPlayer2.Player";

TEST_F(Media, AnswersFromTheLastReport)
{
    ASSERT_TRUE(Register("qxtest", State(0, "", "", -1)));
    EXPECT_EQ(Get(kName, "org.mpris.MediaPlayer2", "Identity"), "s \"Test Player\"");
    EXPECT_EQ(Get(kName, "org.mpris.MediaPlayer2", "SupportedMimeTypes"), "as 2 \"audio/x-mod\" \"audio/x-xm\"");
    // busctl shows bytes past ASCII in octal in the C locale.
    EXPECT_EQ(Get(kName, kPlayer, "Metadata"),
              "a{sv} 1 \"mpris:trackid\" o \"/org/mpris/MediaPlayer2/TrackList/NoTrack\"");
    EXPECT_EQ(Get(kName, kPlayer, "Position"), "x 0") << "no position while stopped";
    // Every property but the position is signalled when it changes.
    const std::string shown = Busctl({"introspect", kName, "/org/mpris/MediaPlayer2", kPlayer}).out;
    // Cuts one member's line out of the introspection table. The newline before the name and the
    // space after it keep a longer name from matching.
    auto flagsOf = [&](const std::string &member) {
        size_t at = shown.find("\n" + member + " ");
        return at == std::string::npos ? std::string("(none)")
                                       : shown.substr(at + 1, shown.find('\n', at + 1) - at - 1);
    };
    // Checked first because "(none)" has no "emits-change" in it either, and would let the next
    // line pass for a missing property.
    EXPECT_NE(flagsOf(".Position"), "(none)") << shown;
    EXPECT_EQ(flagsOf(".Position").find("emits-change"), std::string::npos) << flagsOf(".Position");
    for (const char *member : {".PlaybackStatus", ".Metadata", ".Volume", ".LoopStatus", ".Shuffle", ".CanGoNext"})
        EXPECT_NE(flagsOf(member).find("emits-change"), std::string::npos) << flagsOf(member);

    // The title holds a two-byte character and the path a space and a '#', which must come back as
    // %20 and %23 in the URL.
    MEDIASTATE s = State(7, "Caf\xc3\xa9 Song", "/tmp/a b#c.xm", 2500000);
    MediaReport(&s);
    // busctl shows bytes past ASCII in octal in the C locale.
    EXPECT_EQ(Get(kName, kPlayer, "Metadata"),
              "a{sv} 4 \"mpris:length\" x 2500000 \"mpris:trackid\" o \"/org/quavix/Quavix/Track/7\" \"xesam:title\" s "
              "\"Caf\\303\\251 Song\" \"xesam:url\" s \"file:///tmp/a%20b%23c.xm\"");
    EXPECT_EQ(Get(kName, kPlayer, "PlaybackStatus"), "s \"Playing\"");
    EXPECT_EQ(Get(kName, kPlayer, "Volume"), "d 0.75");
    EXPECT_EQ(Get(kName, kPlayer, "Position"), "x 1234567");
    // An unknown length must drop the entry from the metadata, not show up as -1.
    s.llLengthUs = -1;
    s.ulStatus = MMS_PAUSED;
    MediaReport(&s);
    EXPECT_EQ(Get(kName, kPlayer, "Metadata").find("mpris:length"), std::string::npos) << "a length not known";
    EXPECT_EQ(Get(kName, kPlayer, "PlaybackStatus"), "s \"Paused\"");
    // Run before the check, since a command queued by one of the reads would not be in the list
    // yet.
    Pump();
    EXPECT_TRUE(heard.empty()) << "reading asked the program for " << heard.size() << " commands";
}

TEST_F(Media, HandsTheCommandsOn)
{
    ASSERT_TRUE(Register("qxtest", State(1, "t", "/tmp/t.xm", -1)));
    // In each row call[4] is the name of the method or property, which is why the messages below
    // use it as a label.
    struct Case {
        std::vector<std::string> call;
        ULONG ulCmd, ulArg;
        std::string arg;
    };
    // Volumes are held to the range 0 to 1 and then scaled to 128: 0.5 gives 64, 1.7 gives 128 and
    // -0.2 gives 0.
    const std::vector<Case> cases = {
        {{"call", kName, "/org/mpris/MediaPlayer2", kPlayer, "PlayPause"}, MMC_PLAYPAUSE, 0, ""},
        {{"call", kName, "/org/mpris/MediaPlayer2", kPlayer, "Next"}, MMC_NEXT, 0, ""},
        {{"call", kName, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2", "Quit"}, MMC_QUIT, 0, ""},
        {{"call", kName, "/org/mpris/MediaPlayer2", kPlayer, "OpenUri", "s", "file:///tmp/a%20b%23c.xm"},
         MMC_OPENFILE,
         0,
         "/tmp/a b#c.xm"},
        {{"set-property", kName, "/org/mpris/MediaPlayer2", kPlayer, "Volume", "d", "0.5"}, MMC_VOLUME, 64, ""},
        {{"set-property", kName, "/org/mpris/MediaPlayer2", kPlayer, "Volume", "d", "1.7"}, MMC_VOLUME, 128, ""},
        {{"set-property", kName, "/org/mpris/MediaPlayer2", kPlayer, "Volume", "d", "-0.2"}, MMC_VOLUME, 0, ""},
        {{"set-property", kName, "/org/mpris/MediaPlayer2", kPlayer, "LoopStatus", "s", "Playlist"}, MMC_LOOP, 1, ""},
        {{"set-property", kName, "/org/mpris/MediaPlayer2", kPlayer, "Shuffle", "b", "false"}, MMC_SHUFFLE, 0, ""},
    };
    for (const Case &c : cases) {
        // Emptied for each row, so that a size of 1 means this call handed on exactly one command.
        heard.clear();
        proctest::HelperResult r = Busctl(c.call);
        EXPECT_EQ(r.code, 0) << c.call[4] << ": " << r.out;
        Pump();
        ASSERT_EQ(heard.size(), 1u) << c.call[4];
        EXPECT_EQ(heard[0].ulCmd, c.ulCmd) << c.call[4];
        EXPECT_EQ(heard[0].ulArg, c.ulArg) << c.call[4];
        EXPECT_EQ(heard[0].arg, c.arg) << c.call[4];
    }

    // Nothing while a modal window waits for its answer, but Raise.
    {
        // Both calls below succeed for the caller, yet the list ends up with Raise alone; the
        // other command is dropped, not kept until the box closes.
        QDialog box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &box);
        heard.clear();
        EXPECT_EQ(Busctl({"call", kName, "/org/mpris/MediaPlayer2", kPlayer, "PlayPause"}).code, 0);
        EXPECT_EQ(Busctl({"call", kName, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2", "Raise"}).code, 0);
        Pump();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].ulCmd, ULONG(MMC_RAISE));
    }

    // Refused without a word to the program.
    heard.clear();
    // In turn: another scheme, a file URI that names a host, a relative path, and a path with no
    // scheme.
    for (const char *uri : {"http://example.invalid/a.xm", "file://host/tmp/a.xm", "file:relative.xm", "/tmp/a.xm"}) {
        proctest::HelperResult r = Busctl({"call", kName, "/org/mpris/MediaPlayer2", kPlayer, "OpenUri", "s", uri});
        EXPECT_NE(r.code, 0) << uri;
        EXPECT_NE(r.out.find("local file"), std::string::npos) << uri << ": " << r.out;
    }
    Busctl({"set-property", kName, "/org/mpris/MediaPlayer2", kPlayer, "LoopStatus", "s", "Track"});
    Pump();
    // The first record is read when the expectation fails, and then the list is not empty.
    EXPECT_TRUE(heard.empty()) << heard.size() << " commands, the first " << heard[0].ulCmd;
}

TEST_F(Media, TakesAnInstanceNameWhenItsOwnIsHeld)
{
    // The name must be held by another connection than the service's own, because a bus lets the
    // present owner ask for its name again.
    QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(address), "other");
    ASSERT_TRUE(other.isConnected());
    ASSERT_TRUE(other.registerService(kName));
    ASSERT_TRUE(Register("qxtest", State(0, "", "", -1)));
    // The service runs inside this test process, so the suffix carries this process's id.
    const std::string instance = std::string(kName) + ".instance" + std::to_string(getpid());
    EXPECT_EQ(Get(instance.c_str(), "org.mpris.MediaPlayer2", "Identity"), "s \"Test Player\"");
    MediaUnregister();
    EXPECT_NE(Busctl({"status", instance}).code, 0) << "the instance name outlived the registration";

    // Once the name is free again, the next registration has it.
    other.unregisterService(kName);
    QDBusConnection::disconnectFromBus("other");
    ASSERT_TRUE(Register("qxtest", State(0, "", "", -1)));
    EXPECT_EQ(Get(kName, "org.mpris.MediaPlayer2", "Identity"), "s \"Test Player\"");
}

TEST_F(Media, RegistersOnceAndNeedsAName)
{
    MEDIASTATE s = State(0, "", "", -1);
    EXPECT_FALSE(Register(nullptr, s));
    ASSERT_TRUE(Register("qxtest", s));
    // The first registration still stands here, so another name does not help.
    EXPECT_FALSE(Register("qxtest2", s)) << "a second registration while one stands";
}

}  // namespace
