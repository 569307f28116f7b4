// A way for tests to answer message boxes instead of showing them.
#pragma once

#include <functional>
#include <string>

#include "pm.h"

namespace qxp {

struct MessageBoxSeen {
    HWND owner;
    std::string title;
    std::string text;
    ULONG style;
    bool nonModal;
    std::string buttons;  // button texts of a WinMessageBox2 box, '|' between them
    HWND parent = 0;
    ULONG id = 0;
};

// While set, every box is handed to the hook instead of being shown; a modal
// box returns the hook's answer, a non-modal one posts it.
void setMessageBoxHook(std::function<ULONG(const MessageBoxSeen &)> hook);

}  // namespace qxp
