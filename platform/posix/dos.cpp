// Control-program services on POSIX: threads, sleeping, file deletion.
#include "pm.h"
