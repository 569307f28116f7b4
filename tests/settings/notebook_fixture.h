// The settings notebook opened by the real main window's Settings command,
// with a script run inside its modal loop that works it with the pointer and
// the keyboard, and reads of the profile it writes.
#pragma once

#include <functional>
#include <string>

#include "mainwnd_fixture.h"
#include "settings.h"

namespace nb {

// Page indexes in tab order.
enum { kGeneral = 0, kPlayer = 1, kAbout = 2 };

class Notebook : public mw::MainWindow {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Sends the main window the Settings command and runs script inside the
    // notebook's modal loop; returns once the notebook has closed. A script
    // that leaves the notebook open (a failed assertion) has it closed with OK.
    void RunSettings(const std::function<void()> &script);

    // Runs script inside the loop that dispatches messages once ready()
    // holds (a modal dialog that a click opens runs its own).
    void Later(std::function<void()> script, std::function<bool()> ready = nullptr);

    HWND Book() const;  // the notebook control of the open notebook
    HWND Page(int index) const;
    HWND Ctl(int page, ULONG id) const { return WinWindowFromID(Page(page), id); }
    // Brings a page to the top as its tab does.
    void TurnTo(int page);
    // A click with the pointer in the middle of the control.
    void Click(HWND hwndCtl);
    void ClickOk();
    // The keyboard focus to the control, then one key.
    void Key(HWND hwndCtl, int key);

    BOOL Checked(int page, ULONG id) const;
    BOOL Enabled(int page, ULONG id) const { return WinIsWindowEnabled(Ctl(page, id)); }
    LONG SpinValue(int page, ULONG id) const;  // -1 with no value
    LONG Selected(int page, ULONG id) const;   // LIT_NONE with none
    LONG ItemCount(int page, ULONG id) const;
    std::string ItemText(int page, ULONG id, LONG index) const;
    std::string Text(int page, ULONG id) const;
    // How many texts the spin button of texts cycles through under the Up
    // key; 0 when it has none.
    int CycleLength(int page, ULONG id);

    // The value text of a key of the profile file ("u32:1", "\"text\""), or
    // "(none)" when the file holds no such key.
    static std::string ProfileValue(const std::string &key);
    static std::string ProfilePath() { return mw::TestDir() + "/Quavix.ini"; }
};

}  // namespace nb
