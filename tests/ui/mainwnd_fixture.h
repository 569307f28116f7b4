// The real main window, loaded from its template with the real info zone,
// volume control and engine, for tests of its commands, views and gestures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "msgbox_hook.h"
#include "player.h"
#include "pm.h"
#include "profile.h"
#include "queue.h"
#include "resid.h"
#include "storedname.h"
#include "ui.h"

namespace mw {

// The test folder (also the current directory, where the profile lives).
std::string TestDir();
// A fixture module (XM) in the test folder.
std::string MakeModule(const std::string &file, const std::string &title, double seconds);

// Titles of the queue's entries (their file names), in order.
std::vector<std::string> QueueNames();

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Loads the main window from template IDD_MAINWND with the settings as they
    // stand (call after changing GenOptions or swpWinPos).
    void Open();
    // Stops playback, empties the queue, destroys the window.
    void Close();
    // A queue command as the buttons send it.
    MRESULT Cmd(ULONG code, MPARAM arg = MPVOID);
    // Queues and plays a module (AutoPlay on); waits until it plays.
    void Play(const std::string &path);
    SWP Pos(HWND hwnd) const;
    HWND Item(ULONG id) const { return WinWindowFromID(hwnd, id); }
    BOOL Visible(ULONG id) const { return (WinQueryWindowULong(Item(id), QWL_STYLE) & WS_VISIBLE) != 0; }
    // Saves a screenshot of the window with its children under the test folder.
    void Screenshot(const std::string &name);

    HWND hwnd = 0;
    std::vector<qxt::BoxSeen> boxes;
};

}  // namespace mw
