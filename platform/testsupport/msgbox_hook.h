// Scripted answers to message boxes for tests.
#pragma once

#include "msgboxhook.h"

namespace qxt {

using BoxSeen = qxp::MessageBoxSeen;

// Answers every box with hook's result (recording it is up to the hook);
// nullptr shows real boxes again.
inline void answerMessageBoxes(std::function<ULONG(const BoxSeen &)> hook) { qxp::setMessageBoxHook(std::move(hook)); }

}  // namespace qxt
