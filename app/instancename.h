// The name under which the running copy publishes its main window: the player
// takes it, and the front asks whether a copy holds it.
#pragma once

constexpr char kInstanceName[] = "\\sharemem\\QX_HWND";
