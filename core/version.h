// The program's version text, as its title, its idle banner and its About
// page show it.
#pragma once

#define QX_VERSION "1.0"
