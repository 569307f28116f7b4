// Must not compile against the program's libraries: the window core's table is the platform's own.
#include "wincore.h"
