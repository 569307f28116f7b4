// The module engine as the program sees it: libmikmod's public calls, types
// and mixing variables. Every engine call of the program goes through here.
#pragma once

#include <mikmod.h>
