// Runs one input in a child process under CPU, wall-clock and memory limits and sorts out how it ended.
#pragma once

#include "engine_run.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxfuzz {

enum class Outcome { Played, Refused, Crashed, Hung, Broken };
const char *outcomeName(Outcome outcome);

struct Limits {
    double cpuSeconds = 1.0;    // a run past this much CPU counts as hung
    double wallSeconds = 10.0;  // and so does one past this much real time
    // Address-space cap in bytes, 0 for none. The engine host runs under 1.5 GiB, so a
    // huge count fails to allocate there as it does here.
    uint64_t memoryCap = uint64_t(1536) << 20;
};

struct Result {
    Outcome outcome = Outcome::Broken;
    RunReport report{};
    int termSignal = 0;
    // Identifies the cause: outcome, signal, phase and crash site; equal keys, same fault.
    std::string key() const;
    std::string describe() const;
};

// Shared-memory report slots that survive the child.
RunReport *mapReports(size_t count);

// Starts a forked child that plays the file as the engine host would (Player_Load on
// the path). Returns its pid; the caller waits for it and calls classify.
int spawnForked(const std::string &file, const RunOptions &options, const Limits &limits, RunReport *report);

Result classify(int waitStatus, bool killedForTime, const RunReport &report);

// Writes the bytes to file and runs them in a forked child to the end.
Result runForked(const std::string &file, const std::vector<uint8_t> &bytes, const RunOptions &options,
                 const Limits &limits);

// Runs the file in a freshly executed player (qxplay beside this program), which
// shares nothing with the fuzzer's address space.
class FreshPlayer {
public:
    FreshPlayer();
    Result run(const std::string &file, const RunOptions &options, const Limits &limits);

private:
    std::string player_;
    int pageFd_ = -1;
    RunReport *report_ = nullptr;
};

}  // namespace qxfuzz
