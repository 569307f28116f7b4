// What a first start writes to the profile, for the tests that read it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qxtest {

// The keys a first start writes to the profile, in the order it writes them,
// with their values as the file holds them; DefaultPath is the home folder.
inline std::vector<std::pair<std::string, std::string>> DefaultProfileKeys(const std::string &home)
{
    return {
        {"DefaultPath", "\"" + home + "\""},
        {"NewAction", "u32:1"},
        {"AutoPlay", "u32:1"},
        {"ConfirmDel", "u32:1"},
        {"BMP_BackGround", "u32:1"},
        {"MiniView", "u32:0"},
        {"ScrollingText", "u32:1"},
        {"QueueLooping", "u32:0"},
        {"AutoClearQueue", "u32:1"},
        {"Minimized", "u32:0"},
        {"RandomizeQue", "u16:0"},
        {"MikMod_Mode", "u16:11"},
        {"DisIntLoops", "u32:0"},
        {"UseTimeCritical", "u32:0"},
        {"ShareDevice", "u32:0"},
        {"PanningSep", "u8:128"},
        {"Reverb", "u8:0"},
        {"OS/2-Device", "u16:0"},
        {"Frequency", "u16:44100"},
        {"BuffSize", "u16:13"},
        {"QXDriver", "u16:1"},
        {"Volume", "u8:128"},
    };
}

}  // namespace qxtest
