// Path pieces the file services share.
#pragma once

#include <string>

namespace qxp {

// The folder a path names its file in: "." for a bare name, "/" for a file
// in the root.
inline std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace qxp
