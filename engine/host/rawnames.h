// The song, sample and instrument names of MOD, S3M, XM and IT files as
// their bytes stand in the file: the engine shows every byte above 127 as
// '.', which loses the accented and box-drawing characters of the trackers'
// code pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"

namespace qxraw {

struct Names {
    uint32_t codepage = 0;  // QX_CP_ of the format; 0: the engine's texts stand
    std::string song;
    std::vector<std::string> samples;      // one a sample of the engine's, or none
    std::vector<std::string> instruments;  // one an instrument of the engine's, or none
};

// The names of the file at path that agree with what the engine loaded from
// it (each read name, with its non-ASCII bytes as dots, is the engine's):
// a name that does not, or that the file does not hold where its format
// keeps it, is the engine's own. Control bytes become '.', as the engine has
// them.
Names Read(const char *path, const MODULE *m);
// Only the song name, against the engine's title; the engine's when it does
// not agree. *pCodepage is the format's code page then, else 0.
std::string Title(const char *path, const char *engineTitle, uint32_t *pCodepage);

}  // namespace qxraw
