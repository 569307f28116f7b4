// errno to the platform's error numbers.
#include "oserror.h"

#include <cerrno>

namespace qxp {

// Folds many errno values into fewer platform codes with one stateless switch, so the original
// errno can't be recovered from the result; unlisted values become ERROR_GEN_FAILURE.
ULONG errorFromErrno(int err)
{
    switch (err) {
    case 0: return NO_ERROR;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    // A used-up quota or a file over the size limit also reads as a full disk, even if the volume
    // has free space.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_GEN_FAILURE;
    }
}

// Only ENOENT is intercepted; EACCES, for example, still goes through the switch and gives
// ERROR_ACCESS_DENIED.
ULONG creationErrorFromErrno(int err) { return err == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(err); }

}  // namespace qxp
