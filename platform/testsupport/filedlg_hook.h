// Scripted answers to file dialogs for tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "filedlghook.h"

namespace qxt {

using FileDlgSeen = qxp::FileDialogSeen;

// While it lives, file dialogs are answered from a script, one answer each
// in order; a dialog that finds the script empty is cancelled. Every dialog
// is recorded in seen.
class FileDialogScript {
public:
    FileDialogScript()
    {
        qxp::setFileDialogHook([this](const FileDlgSeen &s) {
            seen.push_back(s);
            if (script_.empty())
                return qxp::FileDialogAnswer{};
            qxp::FileDialogAnswer a = script_.front();
            script_.pop_front();
            return a;
        });
    }
    ~FileDialogScript() { qxp::setFileDialogHook(nullptr); }
    FileDialogScript(const FileDialogScript &) = delete;
    FileDialogScript &operator=(const FileDialogScript &) = delete;

    // The next dialog picks these names (absolute, or relative to the folder
    // it opened in).
    void pick(std::vector<std::string> names) { script_.push_back({true, std::move(names)}); }
    // The next dialog is cancelled.
    void cancel() { script_.push_back({}); }
    size_t left() const { return script_.size(); }

    std::vector<FileDlgSeen> seen;

private:
    std::deque<qxp::FileDialogAnswer> script_;
};

}  // namespace qxt
