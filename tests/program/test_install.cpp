// The program as a user installs it: `cmake --install` of this tree into a
// prefix of the test's own. The installed front runs the player of its
// prefix, which plays with the engine host of that prefix; its desktop entry
// is valid and names the program, icons and file types installed with it;
// its MIME package gives the module types the shared database lacks; and
// files picked together in a file manager (one copy started a file) all reach
// the first copy's queue.
#include "heard.h"
#include "modgen.h"
#include "pm.h"
#include "proc.h"
#include "testdir.h"
#include "testpulse.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace proctest;

namespace {

const char kHandedOver[] = "Message Send to existing session.\n";
const std::string kId = QX_APP_ID;

// A shell command's exit code and its output, standard error included.
struct Ran {
    int code = -1;
    std::string out;
};
Ran Shell(const std::string &cmd)
{
    Ran r;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = pclose(p);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string Quoted(const std::string &s) { return "'" + s + "'"; }

// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> EntryKeys(const std::string &path)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(qxtest::ReadFile(path));
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.find('=') != std::string::npos)
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    return keys;
}

std::set<std::string> Split(const std::string &list, char sep)
{
    std::set<std::string> items;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, sep))
        if (!item.empty())
            items.insert(item);
    return items;
}

// A child of a process: its id, its state letter (Z: ended, not reaped), its
// name and its program file ("" once it ended).
struct ChildProc {
    pid_t pid;
    char state;
    std::string name, exe;
};
std::vector<ChildProc> Children(pid_t parent)
{
    std::vector<ChildProc> kids;
    DIR *d = opendir("/proc");
    if (!d)
        return kids;
    while (dirent *e = readdir(d)) {
        const std::string stat = qxtest::ReadFile(std::string("/proc/") + e->d_name + "/stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid != parent)
            continue;
        std::error_code ec;
        const fs::path exe = fs::read_symlink(std::string("/proc/") + e->d_name + "/exe", ec);
        kids.push_back({pid_t(std::atoi(e->d_name)), state, stat.substr(open + 1, close - open - 1),
                        ec ? std::string() : exe.string()});
    }
    closedir(d);
    return kids;
}

// Headers as the module engine's loaders test them, padded to a file's start.
std::string Padded(std::string bytes, size_t size = 256)
{
    bytes.resize(std::max(bytes.size(), size), '\0');
    return bytes;
}
std::string FarHeader()
{
    std::string h = "FAR\xfe" + std::string(40, 'f') + "\r\n\x1a";
    return Padded(h);
}
// An STX header starts as a Scream Tracker song's does, tracker name and
// end-of-text byte included; its "SCRM" at 60 tells it apart.
std::string StxHeader()
{
    std::string h = std::string(20, 's') + "!Scream!" + "\x1a";
    h.resize(60, '\0');
    return Padded(h + "SCRM");
}
std::string StmHeader()
{
    std::string h = std::string(20, 'm') + "!Scream!" + "\x1a" + "\x02";
    return Padded(h);
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server.start(qxtest::TempDir("pulse-server"), 1);
        prefix = qxtest::TempDir("prefix", true);
        Ran r = Shell(Quoted(QX_CMAKE) + " --install " + Quoted(QX_BUILD_DIR) + " --prefix " + Quoted(prefix));
        installed = r.code == 0;
        installLog = r.out;
    }
    static void TearDownTestSuite() { server.stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(installed) << installLog;
        ASSERT_TRUE(server.running()) << server.why();
        base = qxtest::TestCaseDir();
        place = Place::make(base + "/place");
    }
    static std::string In(const std::string &rel) { return prefix + "/" + rel; }
    static std::vector<std::string> ChildEnv()
    {
#if defined(__SANITIZE_ADDRESS__)
        return {"ASAN_OPTIONS=detect_leaks=0"};
#else
        return {};
#endif
    }

    static testpulse::SuiteServer server;
    static std::string prefix, installLog;
    static bool installed;
    std::string base;
    Place place;
};

testpulse::SuiteServer Installed::server;
std::string Installed::prefix, Installed::installLog;
bool Installed::installed = false;

TEST_F(Installed, ThePlayerPlaysWithTheEngineHostOfItsOwnPrefix)
{
    const std::string host = fs::canonical(In("libexec/quavix/quavix-engine")).string();
    EXPECT_EQ(access(In("bin/quavix").c_str(), X_OK), 0);
    EXPECT_EQ(access(In("libexec/quavix/quavix-player").c_str(), X_OK), 0);
    EXPECT_EQ(access(host.c_str(), X_OK), 0);
    std::string error;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    Child first = Child::spawn(In("bin/quavix"), {modgen::writeSong(base, "installed.xm", "installed", 0.8)}, place,
                               "first", ChildEnv());
    ASSERT_TRUE(WaitReady(QX_SEND, first, place)) << first.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    EXPECT_GT(SoundSeconds(rec->stop()), 0.5) << "the installed player did not play\n" << first.err();
    // The front became the player of its prefix's helpers.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(first.pid()) + "/exe"),
              fs::canonical(In("libexec/quavix/quavix-player")));
    // Its hosts are its prefix's, not the build tree's.
    const std::vector<ChildProc> hosts = Children(first.pid());
    EXPECT_FALSE(hosts.empty());
    for (const ChildProc &h : hosts)
        EXPECT_EQ(h.exe, host);
    EXPECT_TRUE(first.signal(SIGTERM));
    EXPECT_EQ(first.wait(20), 0) << first.err();
}

TEST_F(Installed, TheDesktopEntryIsValidAndNamesTheInstalledProgramIconsAndTypes)
{
    const std::string entry = In("share/applications/" + kId + ".desktop");
    Ran valid = Shell("desktop-file-validate " + Quoted(entry));
    EXPECT_EQ(valid.code, 0) << valid.out;
    EXPECT_EQ(valid.out, "");
    auto keys = EntryKeys(entry);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Exec"], "quavix %f");  // one copy a file: each hands its file over
    EXPECT_EQ(keys["Icon"], kId);
    EXPECT_EQ(keys["Categories"], "AudioVideo;Audio;Player;Qt;");
    // The module types of the shared database and every type our package adds.
    std::set<std::string> types = {"audio/x-mod", "audio/x-s3m", "audio/x-stm", "audio/x-xm", "audio/x-it"};
    const std::string package = qxtest::ReadFile(In("share/mime/packages/" + kId + ".xml"));
    const std::string tag = "<mime-type type=\"";
    int added = 0;
    for (size_t at = package.find(tag); at != std::string::npos; at = package.find(tag, at)) {
        at += tag.size();
        types.insert(package.substr(at, package.find('"', at) - at));
        ++added;
    }
    EXPECT_EQ(added, 7);  // FAR, GDM, IMF, STX, AMF, DSM and the song lists
    EXPECT_EQ(Split(keys["MimeType"], ';'), types);

    // The icon in every size the theme asks for, and drawn to scale.
    const QImage largest(QString::fromStdString(In("share/icons/hicolor/256x256/apps/" + kId + ".png")));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage img(QString::fromStdString(
            In("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + kId + ".png")));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(size, size));
        EXPECT_TRUE(img.hasAlphaChannel());
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // rounded corners
    }
    QImageReader svg(QString::fromStdString(In("share/icons/hicolor/scalable/apps/" + kId + ".svg")));
    svg.setScaledSize(QSize(256, 256));
    const QImage scalable = svg.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(scalable.isNull()) << svg.errorString().toStdString();
    // The same design: the SVG drawn at 256 px is the 256 px icon but for the
    // smoothing of its edges.
    double diff = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb a = scalable.pixel(x, y), b = largest.pixel(x, y);
            diff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
                    std::abs(qAlpha(a) - qAlpha(b));
        }
    EXPECT_LT(diff / (256.0 * 256 * 4), 2.0);

    // The program's windows say they belong to this entry.
    WinInitialize(0);
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), kId);
}

TEST_F(Installed, TheMimePackageGivesTheMissingModuleTypesAndSongLists)
{
    const std::string data = base + "/data", mime = data + "/mime";
    fs::create_directories(mime + "/packages");
    fs::create_directories(base + "/home");
    fs::copy_file(QX_FREEDESKTOP_MIME, mime + "/packages/freedesktop.org.xml");
    fs::copy_file(In("share/mime/packages/" + kId + ".xml"), mime + "/packages/" + kId + ".xml");
    Ran update = Shell("update-mime-database " + Quoted(mime));
    ASSERT_EQ(update.code, 0) << update.out;

    const std::vector<uint8_t> s3m = modgen::build(modgen::Format::S3M, {});
    struct Case {
        const char *name;
        std::string bytes;
        const char *type;       // by name and contents
        const char *byContent;  // by contents alone
    } cases[] = {
        {"tune.far", FarHeader(), "audio/x-far", "audio/x-far"},
        {"tune.stx", StxHeader(), "audio/x-stx", "audio/x-stx"},
        // The shared database's own types stay theirs.
        {"tune.stm", StmHeader(), "audio/x-stm", "audio/x-stm"},
        {"tune.s3m", std::string(s3m.begin(), s3m.end()), "audio/x-s3m", "audio/x-s3m"},
        // A song list is text: known by its name only.
        {"queue.lst", "/music/a.xm\r\n/music/b.it\r\n", "audio/x-quavix-songlist", "text/plain"},
        {"QUEUE.ACL", "/music/a.xm\r\n", "audio/x-quavix-songlist", "text/plain"},
    };
    std::vector<std::string> files;
    for (const Case &c : cases) {
        std::ofstream(base + "/" + c.name, std::ios::binary) << c.bytes;
        files.push_back(base + "/" + c.name);
    }
    Child tool =
        Child::spawn(QX_MIME_TOOL, files, place, "mime", {"XDG_DATA_DIRS=" + data, "XDG_DATA_HOME=" + base + "/home"});
    ASSERT_EQ(tool.wait(20), 0) << tool.err();
    std::istringstream lines(tool.out());
    for (const Case &c : cases) {
        std::string byName, byContent;
        lines >> byName >> byContent;
        EXPECT_EQ(byName, c.type) << c.name;
        EXPECT_EQ(byContent, c.byContent) << c.name;
    }
}

// Five modules opened together from a file manager: the desktop starts one
// copy a file, as the entry says; the first plays, the four others hand their
// files to it and end, and every file plays once, never the box for two files.
TEST_F(Installed, FiveFilesOpenedTogetherAllPlayInTheFirstCopy)
{
    // The copies outlive the launcher: they become this process's children,
    // and none outlives the test.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Reaper {
        ~Reaper()
        {
            for (const ChildProc &c : Children(getpid()))
                if (c.name == "quavix") {
                    kill(c.pid, SIGKILL);
                    waitpid(c.pid, nullptr, 0);
                }
            prctl(PR_SET_CHILD_SUBREAPER, 0);
        }
    } reaper;
    constexpr double kSong = 0.48;
    constexpr int kFiles = 5;
    std::vector<std::string> args = {"launch", In("share/applications/" + kId + ".desktop")};
    for (int i = 0; i < kFiles; ++i)
        args.push_back(modgen::writeSong(base, "picked" + std::to_string(i) + ".xm", "picked", kSong, kSong / 2));
    std::string error;
    auto rec = testpulse::Recorder::start(testpulse::Server::sinkName(0), &error);
    ASSERT_NE(rec, nullptr) << error;
    std::vector<std::string> env = ChildEnv();
    env.push_back("PATH=" + In("bin") + ":" + std::getenv("PATH"));
    env.push_back("DBUS_SESSION_BUS_ADDRESS=");  // no session: the launcher starts the copies itself
    Child launcher = Child::spawn("/usr/bin/gio", args, place, "launcher", env);
    ASSERT_EQ(launcher.wait(30), 0) << launcher.err();

    // The copies write to the launcher's output: one line for each hand-off.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string out;
    while ((out = launcher.out()).size() < (kFiles - 1) * (sizeof kHandedOver - 1) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string handedOver;
    for (int i = 0; i < kFiles - 1; ++i)
        handedOver += kHandedOver;
    EXPECT_EQ(out, handedOver) << launcher.err();

    HelperResult who = RunHelper(QX_SEND, {"pid"}, place, "pid");
    ASSERT_EQ(who.code, 0) << who.out;
    const pid_t first = std::atoi(who.out.c_str());
    std::this_thread::sleep_for(std::chrono::duration<double>(kFiles * kSong + 2.0));
    const std::string heard = Envelope(rec->stop());
    EXPECT_EQ(Bursts(heard, kSong / 4), kFiles) << heard;

    ASSERT_EQ(kill(first, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << launcher.err();
    // The copies that handed over and ended after the launcher are ours to
    // reap: they ended well; none still runs.
    for (const ChildProc &c : Children(getpid())) {
        if (c.name != "quavix")
            continue;
        EXPECT_EQ(c.state, 'Z') << "a copy still runs";
        if (c.state == 'Z') {
            ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
}

}  // namespace
