// Must not compile against the program's libraries: the back end's folders are out of reach.
#include "qt/wininternal.h"
