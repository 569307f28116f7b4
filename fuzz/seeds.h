// Small valid modules of every format the engine loads, to start the fuzzer from.
#pragma once

#include <string>

namespace qxfuzz {

// Writes one seed per format into dir, each with a NAME.fields file listing the header
// fields that the mutator should hit ("offset width[l|b]"). False when dir is unwritable.
bool writeSeeds(const std::string &dir);

}  // namespace qxfuzz
