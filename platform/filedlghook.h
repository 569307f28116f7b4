// A way for tests to answer file dialogs instead of showing them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pm.h"

namespace qxp {

// What a dialog was asked to show.
struct FileDialogSeen {
    HWND parent = 0;
    HWND owner = 0;
    std::string title;     // "" when the record gave none
    std::string okButton;  // "" when the record gave none
    ULONG flags = 0;
    std::string fullFile;  // szFullFile as given: the mask or the name offered
    std::string folder;    // the folder it opened in
};

// The user's answer: cancel, or the names picked, absolute or relative to the
// folder the dialog opened in. A single-selection dialog takes the first.
struct FileDialogAnswer {
    bool ok = false;
    std::vector<std::string> names;
};

// While set, every file dialog is handed to the hook instead of being shown,
// and its answer comes back as the dialog's.
void setFileDialogHook(std::function<FileDialogAnswer(const FileDialogSeen &)> hook);

}  // namespace qxp
