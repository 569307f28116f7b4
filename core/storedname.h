// The queue's stored form of a file name: the quotation mark, then the full
// path. Queue entries hold it and QC_ADDFILE carries it; every use of it as a
// path skips the mark.
#pragma once

#include <string>
#include <string_view>

#define STORED_MARK '"'

// Writes the mark into pszBuf (room for two bytes at least) and returns where
// the path goes behind it, for names composed in place.
inline char *BeginStoredName(char *pszBuf)
{
    pszBuf[0] = STORED_MARK;
    pszBuf[1] = 0;
    return pszBuf + 1;
}

// The stored name of a path.
inline std::string StoredName(std::string_view path)
{
    std::string stored(1, STORED_MARK);
    stored += path;
    return stored;
}

// The path of a stored name.
inline const char *StoredPath(const char *pszStored) { return pszStored + 1; }
