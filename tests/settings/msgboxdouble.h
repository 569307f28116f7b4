// Records every message box the profile code shows, answering OK.
#pragma once

#include <string>
#include <vector>

#include "pm.h"

namespace qxtest {
struct Box {
    HWND parent;
    HWND owner;
    std::string text;
    std::string caption;
    ULONG id;
    ULONG style;
};
extern std::vector<Box> boxes;
}  // namespace qxtest
