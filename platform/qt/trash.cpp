// The delete command's Trash: the desktop's own home Trash, through the
// toolkit, which writes the entry that lets a file manager put the file back.
#include "pm.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool isDir(const std::string &path, struct stat *st) { return lstat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode); }

bool writable(const std::string &dir) { return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0; }

// True when the toolkit will put the file into the home Trash and can: it
// takes that Trash for files on the home folder's disk, treats a data folder
// it cannot use as the current folder, and never gives up on an info folder
// it may not write. So it is asked only where all is in order.
bool homeTrashTakes(const std::string &file)
{
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        return false;
    const char *data = std::getenv("XDG_DATA_HOME");
    const std::string dataDir = data && *data ? std::string(data) : std::string(home) + "/.local/share";
    struct stat stFile, stHome, stData, st;
    if (lstat(file.c_str(), &stFile) != 0 || stat(home, &stHome) != 0 || !isDir(dataDir, &stData))
        return false;
    // A rename within one disk only, and the toolkit's own choice of Trash.
    if (stFile.st_dev != stHome.st_dev || stFile.st_dev != stData.st_dev)
        return false;
    const std::string trash = dataDir + "/Trash";
    if (lstat(trash.c_str(), &st) != 0)
        return writable(dataDir);
    if (!S_ISDIR(st.st_mode) || !writable(trash))
        return false;
    for (const char *sub : {"/files", "/info"}) {
        const std::string dir = trash + sub;
        if (lstat(dir.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || !writable(dir)))
            return false;
    }
    return true;
}

}  // namespace

APIRET DosTrash(PCSZ pszFile)
{
    if (!pszFile || !*pszFile)
        return ERROR_FILE_NOT_FOUND;
    struct stat st;
    // A folder is left to DosDelete's refusal, a missing file to its error.
    if (lstat(pszFile, &st) != 0 || S_ISDIR(st.st_mode))
        return DosDelete(pszFile);
    if (homeTrashTakes(pszFile) && QFile::moveToTrash(QFile::decodeName(pszFile)))
        return NO_ERROR;
    // No Trash for it (another disk, or none to be had): the user asked for
    // the file to go, and the box tells when that fails too.
    return DosDelete(pszFile);
}
