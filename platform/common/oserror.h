// The one map from an errno value to the platform's error numbers, for every
// call that reports a failed system call.
#pragma once

#include "pm.h"

namespace qxp {

// ENOENT is "file not found"; a caller that knows the file itself is not what
// is missing (it was creating it) says "path not found" itself.
ULONG errorFromErrno(int err);
// The same for a call that was making a file: a missing entry there is a
// missing folder.
ULONG creationErrorFromErrno(int err);

}  // namespace qxp
