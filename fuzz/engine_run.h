// Loads and plays one module in the calling process, the way the engine host does, and records how far it got.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qxfuzz {

// How far a run got; a dead child's last phase says where the engine died.
enum class Phase : uint32_t { Init, Title, Load, Start, Play, Stop, Free, Done };
const char *phaseName(Phase phase);

// Written by the run as it goes, read by the parent after the child is gone, so it
// lives in memory shared across fork.
struct RunReport {
    volatile Phase phase;
    volatile uint32_t updates;   // MikMod_Update calls made while playing
    volatile int32_t loadError;  // MikMod_errno when Player_Load refused the file
    // Where a fatal signal struck: the faulting instruction and the return address on
    // top of the stack (which names the caller when a wild call jumped to nowhere),
    // both as offsets in libmikmod when they fall inside it.
    volatile int32_t signal;
    volatile uint64_t pc;
    volatile uint64_t caller;
    // pcWhere: 1 in libmikmod, 2 in another library (caller is then the first engine
    // frame below it), 0 nowhere mapped: a wild jump (caller from the stack top).
    volatile uint32_t pcWhere;
    volatile uint32_t callerInEngine;
    // What the loader made of the file, for telling loaded mutants apart.
    volatile uint32_t shape[8];
    char modtype[48];
};

struct RunOptions {
    double seconds = 4.0;  // audio rendered at most, at 44.1 kHz 16-bit stereo
    bool loop = false;     // the module's loop flag, as the player sets it
    bool hq = false;       // the high-quality mixer
    bool title = true;     // read the title first, as the queue view does
    bool seek = false;     // step forward and back through positions while playing
    // Blocks allocated and partly freed before the engine starts, so that a check can
    // tell a fault that needs one heap layout from one that strikes in any.
    int heapShift = 0;
};

// Child exit codes; a signal death is reported by the signal itself.
constexpr int kExitPlayed = 0;
constexpr int kExitRefused = 3;
constexpr int kExitNoEngine = 4;

// Runs the whole sequence on the bytes (path == nullptr) or the file, then exits the
// process with one of the codes above. Installs handlers that fill report->signal..
// and then let the signal kill the process as it would have.
[[noreturn]] void runAndExit(const uint8_t *data, size_t size, const char *path, const RunOptions &options,
                             RunReport *report);

}  // namespace qxfuzz
