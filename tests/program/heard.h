// What a recording of the program's sound shows: where it sounds, for how
// long, and how many separate songs it holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testpulse.h"

namespace proctest {

// The recording in 5 ms windows: '#' for sound, '.' for silence.
constexpr double kWindow = 0.005;
inline std::string Envelope(const std::vector<int16_t> &samples)
{
    const size_t window = size_t(testpulse::Server::kRate * kWindow) * 2;
    std::string env;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        std::vector<int16_t> part(samples.begin() + long(at), samples.begin() + long(at + window));
        env += testpulse::rms(part) > 0.01 ? '#' : '.';
    }
    return env;
}

// Runs of sound in an envelope parted by at least gap seconds of silence.
inline int Bursts(const std::string &env, double gap)
{
    const size_t quiet = size_t(gap / kWindow);
    int bursts = 0;
    size_t silent = quiet;
    for (char c : env) {
        if (c == '#') {
            bursts += silent >= quiet;
            silent = 0;
        } else {
            ++silent;
        }
    }
    return bursts;
}

// Seconds of the recording that carry sound.
inline double SoundSeconds(const std::vector<int16_t> &samples)
{
    std::string env = Envelope(samples);
    return double(std::count(env.begin(), env.end(), '#')) * kWindow;
}

}  // namespace proctest
