// The profile store: named applications holding named keys, each a text or
// a byte string, kept in a text file that every write replaces atomically.
#pragma once

typedef LHANDLE HINI;

// File errors the profile and home-directory calls report besides those of
// pmdos.h (the platform's numbers for them).
#ifndef ERROR_TOO_MANY_OPEN_FILES
#define ERROR_TOO_MANY_OPEN_FILES 4u
#endif
#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31u
#endif
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111u
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112u
#endif

// Last errors of the profile calls that are not file errors.
#define PMERR_INVALID_HINI 0x1101u        // not an open profile handle
#define PMERR_INVALID_PARAMETERS 0x1102u  // null or unstorable name, null buffer
#define PMERR_NOT_IN_IDX 0x1103u          // no such application or key
#define PMERR_VALUE_TOO_LONG 0x1104u      // the value would not fit on one line
#define PMERR_NOT_A_PROFILE 0x1105u       // the file holds something else

// Opens the profile file pszFileName, relative to the current directory at
// this moment; later changes of the current directory do not move it. An
// absent file is created empty (mode 0644 less the umask). Returns 0 and sets
// the last error to a file error when the file cannot be read or created
// (ERROR_NOT_ENOUGH_MEMORY when it is larger than 16 MiB). A file that is not
// blank and holds no application line is no profile and is left alone
// (PMERR_NOT_A_PROFILE); a symbolic link is followed only to a regular file
// of the caller's own (ERROR_ACCESS_DENIED otherwise). Unreadable lines of the
// file are skipped. Temporary files a killed write left beside the file are
// removed.
HINI PrfOpenProfile(HAB hab, PCSZ pszFileName);
// Closes the handle, ending any update first (its result is the result).
BOOL PrfCloseProfile(HINI hini);

// Between PrfBeginUpdate and the matching PrfEndUpdate (they nest), writes
// change the open profile at once but the file only at the end, in one
// replacement: a crash leaves the old profile or all of the new one.
// PrfEndUpdate returns FALSE when the file does not take the writes; the open
// profile is then as the file holds it.
BOOL PrfBeginUpdate(HINI hini);
BOOL PrfEndUpdate(HINI hini);

// Copies the key's text into pBuffer, cut to cchBufferMax - 1 characters and
// always terminated; a data key gives its bytes up to the first zero. An
// absent key gives pszDefault (nothing when it is null). Returns the number of
// bytes put into the buffer including the terminating zero, 0 when nothing
// was (absent key and null default, or a null or empty buffer).
ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer, ULONG cchBufferMax);
// Copies at most *pulBufferLength bytes of the key's value into pBuffer and
// sets *pulBufferLength to the bytes copied; a text key gives its characters
// and the terminating zero. Returns TRUE when the key exists; otherwise the
// buffer and *pulBufferLength are left alone.
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, ULONG *pulBufferLength);
// Sets *pulReqLen to the stored length of the key's value (a text counts its
// terminating zero). FALSE when the key is absent.
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, ULONG *pulReqLen);

// Store pszData as the key's text; a null pszData deletes the key, a null
// pszKey the whole application. Each write outside an update replaces the
// file before it returns; a write that cannot be stored returns FALSE and
// leaves both the file and the open profile as they were. A profile its owner
// made read-only is not written (ERROR_ACCESS_DENIED).
BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData);
// Stores cchDataLen bytes of pData as the key's value (0 bytes is a value);
// a null pData deletes the key, a null pszKey the whole application.
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void *pData, ULONG cchDataLen);

// Copies the user's home directory, an absolute path without a closing '/'
// ("/" when the home is the root), into pszPath. ERROR_BUFFER_OVERFLOW when it
// does not fit in cbPath bytes with its terminating zero.
APIRET DosQueryHomeDir(PSZ pszPath, ULONG cbPath);
