// The beep: a terminal bell when the program runs in a terminal; frequency
// and length cannot be honoured there.
#include <unistd.h>

#include "pm.h"

APIRET DosBeep(ULONG, ULONG)
{
    if (isatty(STDERR_FILENO))
        (void)!write(STDERR_FILENO, "\a", 1);
    return NO_ERROR;
}
