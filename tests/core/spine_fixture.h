// A test main window for the queue commands: records what the info zone, the
// play button and the popup menu receive, relays queue commands and end
// reports to HandleCmd, and drives the real engine on fixture modules.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine.h"
#include "genoptions.h"
#include "handlecmd.h"
#include "messages.h"
#include "msgbox_hook.h"
#include "player.h"
#include "pm.h"
#include "queue.h"
#include "resid.h"
#include "storedname.h"

namespace spine {

struct ZoneMsg {
    ULONG msg;
    ULONG value;         // mp1 as a number (song number, count)
    bool hasTitle;       // IZM_SETTITLE with a text (not the idle banner)
    std::string title;   // its text
    std::string second;  // the second text, "" when none
};

struct Recorder {
    std::vector<ZoneMsg> zone;
    std::vector<HBITMAP> faces;      // every hImage the play button was given
    std::vector<std::string> items;  // every text popup item ID_PLAY was given
    std::vector<qxt::BoxSeen> boxes;
    std::vector<ULONG> samplesMsgs;    // MIM_ messages the module information window got
    std::vector<std::string> started;  // titles the player thread sent, in order
    bool tidWasClearAtEveryEnd = true;
    int ends = 0;
    // Called with each title the player thread sends, while the thread waits
    // for the send: after the song's load, before its start.
    std::function<void(const std::string &)> onTitle;
    void clear()
    {
        onTitle = nullptr;
        zone.clear();
        faces.clear();
        items.clear();
        boxes.clear();
        samplesMsgs.clear();
        started.clear();
        ends = 0;
    }
};

extern Recorder rec;
extern HWND hwndMain;

// Writes a fixture module (XM) of about `seconds` play time named `title`
// into the test directory; returns its path.
std::string MakeModule(const std::string &file, const std::string &title, double seconds);
// A file no loader accepts.
std::string MakeBroken(const std::string &file);
std::string TestDir();

MRESULT Cmd(ULONG code, MPARAM arg = MPVOID);
MRESULT Cmd(ULONG code, const std::string &stored);

// Pumps the main thread's messages until pred holds or ms pass; returns pred().
bool RunUntil(const std::function<bool()> &pred, int ms = 10000);
// Pumps until no player thread runs and nothing is left in the queue.
void Settle();

// Engine output: "nosound" keeps a song playing for ever; "os2gus" renders
// it as fast as it is fed into music.wav in the test directory, so short
// modules end within the test.
void UseDriver(const char *alias);

// Runs once before the engine's hosts start, when a test program sets it (in a
// static initialiser): hosts take this process's environment with them, such
// as the address of a PulseAudio server the program starts for its tests.
extern void (*pfnBeforeEngine)();

// Empties the queue, stops playback and restores the defaults.
void Reset();

// A window that records the module information messages.
HWND CreateSamplesWindow();

}  // namespace spine
