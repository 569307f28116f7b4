// Answers the profile code's message boxes through the platform's test hook.
#include "msgboxdouble.h"

#include "msgbox_hook.h"

namespace qxtest {
std::vector<Box> boxes;

namespace {
const bool installed = [] {
    qxt::answerMessageBoxes([](const qxt::BoxSeen &seen) {
        boxes.push_back({seen.parent, seen.owner, seen.text, seen.title, seen.id, seen.style});
        return ULONG(MBID_OK);
    });
    return true;
}();
}  // namespace
}  // namespace qxtest
