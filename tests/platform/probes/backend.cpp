// Must not compile with the back end's own include paths: outside the window core, its table is out of bounds.
#include "qt/wincore.h"
