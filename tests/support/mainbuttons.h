// The main window's buttons as a screen reader finds them, for the tests
// that look at the window from outside.
#pragma once

#include <string>
#include <vector>

namespace qxtest {

// Their accessible names, left to right, without a mixer set.
inline const std::vector<std::string> kMainButtons{"PreviousSong / FastRewind",
                                                   "Play / Pause",
                                                   "Stop / Clear List",
                                                   "NextSong / FastForward",
                                                   "Module Information",
                                                   "Play List (Queue)",
                                                   "Settings...",
                                                   "Load File(s)...",
                                                   "Exit Program"};
// The mixer's button, after the first four once a mixer is set.
inline const char kMixerButton[] = "Mixer";

}  // namespace qxtest
