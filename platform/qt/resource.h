// The embedded resources registered by the program, decoded on first use.
#pragma once

#include "pm.h"

#include <QImage>

namespace qxp {

// The image registered as (type, id): RT_BITMAP in Format_RGB32 (transparent
// parts laid on black), RT_POINTER in Format_ARGB32_Premultiplied (pointers
// keep their transparency). A null
// image, with PMERR_RESOURCE_NOT_FOUND or PMERR_INV_RESOURCE_DATA as the last
// error, when nothing usable is registered. Decoded once; the copies share
// the pixels. *pBitCount (may be null) gets the colour depth of the stored
// image: 1, 4, 8, 24 or 32.
QImage resourceImage(ULONG ulType, ULONG idResource, USHORT *pBitCount = nullptr);

}  // namespace qxp
