// A stand-in for the platform's message box that records each box and
// answers OK, until the platform offers a scripted answer of its own.
#pragma once

#include <string>
#include <vector>

#include "pm.h"

#ifndef HWND_DESKTOP
#define HWND_DESKTOP ((HWND)1)
#endif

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
}
