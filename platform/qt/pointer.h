// Pointer pixels for the parts of the Qt back end that show a pointer handle
// themselves (window icons, a container record's icon).
#pragma once

#include "pm.h"

#include <QImage>

namespace qxp {

// The pointer's pixels (Format_ARGB32_Premultiplied, shared with the
// pointer); a null image for a handle that is no pointer.
QImage pointerImage(HPOINTER hptr);

}  // namespace qxp
