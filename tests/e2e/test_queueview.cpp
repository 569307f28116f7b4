// The queue view of the real player end to end: opened by its button, it
// shows the queue's songs as rows of a table that a screen reader reads,
// takes files dropped on it by another X client, and plays the row that
// Enter is pressed on, picked with the mouse or the arrow keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playertest.h"
#include "testdir.h"

using namespace e2e;

namespace {

const char kQueueView[] = "Queue View";
const char kSongs[] = "Songs currently in the play Queue";
const char kViewButton[] = "Play List (Queue)";

std::string Base() { return qxtest::TempDir() + "/queueview"; }

class QueueView : public PlayerTest {
protected:
    void SetUp() override { StartDesktop(Base()); }

    Probe ReadView() { return desktop->probe(program.pid(), {"window", kQueueView}); }

    // Reads the view's table until ready says yes; the last reading either way.
    template <typename F>
    Table TableUntil(F ready, double seconds)
    {
        Table t;
        WaitFor(
            seconds,
            [&] {
                lastTable = desktop->probe(program.pid(), {"table", kSongs, kQueueView});
                t = TableOf(lastTable);
                return !program.running() || (t.rows >= 0 && ready(t));
            },
            200);
        return t;
    }

    // Every row has its song name; titles are read after the rows appear.
    static bool Filled(const Table &t, int rows)
    {
        if (t.rows != rows || t.columns < 2)
            return false;
        for (const auto &row : t.cells)
            if (row[0].empty())
                return false;
        return true;
    }

    void ExpectRows(const Table &t, const std::vector<const Song *> &songs)
    {
        ASSERT_EQ(t.rows, int(songs.size())) << lastTable.out << lastTable.err << Diagnosis();
        ASSERT_GE(t.columns, 2) << lastTable.out;
        for (size_t r = 0; r < songs.size(); ++r) {
            EXPECT_EQ(t.cells[r][0], songs[r]->title) << "row " << r;
            EXPECT_EQ(t.cells[r][1], songs[r]->file) << "row " << r;
        }
    }

    proctest::HelperResult Xdotool(const std::vector<std::string> &args)
    {
        proctest::HelperResult r = desktop->xdotool(args);
        EXPECT_EQ(r.code, 0) << "xdotool " << args[0] << ": " << r.out;
        return r;
    }

    Probe lastTable;
};

TEST_F(QueueView, ShowsTheQueueTakesDropsAndPlaysTheRowEnterIsPressedOn)
{
    for (const Song *s : {&kOne, &kTwo, &kThree})
        Write(*s, 60);
    ASSERT_NO_FATAL_FAILURE(StartEmpty(1));
    ASSERT_NO_FATAL_FAILURE(DropOn(kMainWindow, mainWindow, onZone, {&kOne, &kTwo}));
    Zone first = ZoneUntil([](const Zone &z) { return z.state == "Playing"; }, 40);
    ASSERT_EQ(first.state, "Playing") << Diagnosis();
    ASSERT_EQ(first.count, 2);
    ASSERT_EQ(first.title, kOne.title);

    // Opened by its button, as a screen reader presses it.
    Probe press = desktop->probe(program.pid(), {"press", kViewButton, kMainWindow});
    ASSERT_EQ(press.code, 0) << "\"" << kViewButton << "\" cannot be pressed: " << press.err << Diagnosis();
    const bool shown = WaitFor(
        20, [&] { return !program.running() || ReadView().code == 0; }, 200);
    ASSERT_TRUE(program.running()) << Diagnosis();
    ASSERT_TRUE(shown) << "no window titled \"" << kQueueView << "\" after pressing \"" << kViewButton << "\""
                       << Diagnosis();
    const Rect view = ExtentsOf(ReadView());
    ASSERT_TRUE(view.known()) << ReadView().out << Diagnosis();

    // One row a queue entry, in queue order, under the two headings.
    Table rows = TableUntil([](const Table &t) { return Filled(t, 2); }, 40);
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, {&kOne, &kTwo}));
    EXPECT_EQ(rows.headers[0], "Song Name");
    EXPECT_EQ(rows.headers[1], "File Name");

    // A file dropped on the first row goes where NewAction puts it: last.
    const Rect firstRow = rows.extents[0][0];
    ASSERT_TRUE(firstRow.known()) << lastTable.out;
    ASSERT_NO_FATAL_FAILURE(DropOn(kQueueView, view, CentreOf(firstRow), {&kThree}));
    rows = TableUntil([](const Table &t) { return Filled(t, 3); }, 40);
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, {&kOne, &kTwo, &kThree}));
    Zone queued = ZoneUntil([](const Zone &z) { return z.count == 3; }, 40);
    EXPECT_EQ(queued.count, 3) << Diagnosis();
    EXPECT_EQ(queued.song, 1);
    EXPECT_EQ(queued.title, kOne.title);

    // Enter on the last row plays it. The window takes the keyboard as a
    // window manager gives it on a click; the click selects the row.
    const Rect lastRow = rows.extents[2][0];
    ASSERT_TRUE(lastRow.known()) << lastTable.out;
    Xdotool({"search", "--onlyvisible", "--name", std::string("^") + kQueueView + "$", "windowfocus", "--sync"});
    const Point at = CentreOf(lastRow);
    Xdotool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "click", "1"});
    rows = TableUntil([](const Table &t) { return t.selected == "2"; }, 20);
    ASSERT_EQ(rows.selected, "2") << "the click did not select the last row: " << lastTable.out << Diagnosis();
    Xdotool({"key", "Return"});
    Zone played = ZoneUntil([](const Zone &z) { return z.song == 3; }, 40);
    EXPECT_EQ(played.state, "Playing") << Diagnosis();
    EXPECT_EQ(played.song, 3) << Diagnosis();
    EXPECT_EQ(played.count, 3);
    EXPECT_EQ(played.title, kThree.title);

    // The arrow keys move the cursor row; Enter plays the row it is on.
    Xdotool({"key", "Up"});
    rows = TableUntil([](const Table &t) { return t.selected == "1"; }, 20);
    ASSERT_EQ(rows.selected, "1") << "Up did not move the cursor to the middle row: " << lastTable.out;
    Xdotool({"key", "Return"});
    played = ZoneUntil([](const Zone &z) { return z.song == 2; }, 40);
    EXPECT_EQ(played.state, "Playing") << Diagnosis();
    EXPECT_EQ(played.song, 2) << Diagnosis();
    EXPECT_EQ(played.title, kTwo.title);
}

}  // namespace
