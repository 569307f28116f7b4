// Reads of X properties over a test's own connection: an atom by its name,
// and a property's 32-bit words.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qxtest {

inline xcb_atom_t XAtom(xcb_connection_t *conn, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

// Empty when the window has no such property or it is not one of 32-bit words.
inline std::vector<uint32_t> XWords(xcb_connection_t *conn, xcb_window_t w, const char *name)
{
    std::vector<uint32_t> out;
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, w, XAtom(conn, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    if (r && r->format == 32) {
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

}  // namespace qxtest
