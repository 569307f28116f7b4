// The playback rate of a module's samples, from the fields the engine keeps.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine.h"

namespace {

// The engine's note numbers (C-0 = 0) of middle C: Impulse Tracker counts its
// octaves one higher than the rest, and the engine keeps its note numbers.
constexpr int kMiddleC = 48;
constexpr int kMiddleCIt = 60;

bool FromImpulseTracker(const MODULE *mod)
{
    // Also "Compressed ImpulseTracker", and "APlayer (was ImpulseTracker ...)"
    // for a converted one, which keeps IT's notes.
    return mod->modtype && strstr(mod->modtype, "ImpulseTracker");
}

// How many semitones the instruments move the sample from the note played, as
// the engine folded the relative note into their note tables. Middle C's own
// mapping first; notes the engine clipped to 0 or 255 say nothing exact.
bool RelativeNote(const MODULE *mod, int iSample, int middle, int *semitones)
{
    if (!mod->instruments)
        return false;
    for (int i = 0; i < mod->numins; ++i) {
        const INSTRUMENT &in = mod->instruments[i];
        if (in.samplenumber[middle] == iSample && in.samplenote[middle] != 0 && in.samplenote[middle] != 255) {
            *semitones = in.samplenote[middle] - middle;
            return true;
        }
    }
    for (int i = 0; i < mod->numins; ++i) {
        const INSTRUMENT &in = mod->instruments[i];
        for (int n = 0; n < INSTNOTES; ++n)
            if (in.samplenumber[n] == iSample && in.samplenote[n] != 0 && in.samplenote[n] != 255) {
                *semitones = in.samplenote[n] - n;
                return true;
            }
    }
    return false;
}

ULONG Clamped(double hz)
{
    if (!(hz > 0))
        return 0;
    if (hz >= 4294967295.0)
        return 0xFFFFFFFFu;
    return ULONG(std::lround(hz));
}

}  // namespace

ULONG QX_SampleRateHz(const MODULE *mod, int iSample)
{
    if (!mod || !mod->samples || iSample < 0 || iSample >= mod->numsmp)
        return 0;
    const SAMPLE &s = mod->samples[iSample];
    const int middle = FromImpulseTracker(mod) ? kMiddleCIt : kMiddleC;
    // Periods worked out from a rate: speed is the rate of the engine's note 48
    // (IT's loader halves its C-5 speed for that).
    if (!(mod->flags & (UF_XMPERIODS | UF_LINEAR)))
        return Clamped(double(s.speed) * (middle == kMiddleCIt ? 2.0 : 1.0));
    // Linear without XM periods: the loader stored a finetune as the rate and
    // lost the note it goes with.
    if (!(mod->flags & UF_XMPERIODS))
        return 0;
    int semitones = 0;
    if ((mod->flags & UF_INST) && !RelativeNote(mod, iSample, middle, &semitones))
        return 0;
    // speed is a finetune in 1/128 semitone, 128 a semitone above the note's
    // own pitch: XM's finetune plus 128, IT's as the loader found it. An Amiga
    // frequency table knows only steps of 16.
    const int32_t fine = static_cast<int32_t>(static_cast<uint32_t>(s.speed));
    const double tuned = (mod->flags & UF_LINEAR) ? double(fine) : double((fine >> 4) * 16);
    const double steps = 128.0 * (middle + semitones - kMiddleC) + tuned - 128.0;
    return Clamped(8363.0 * std::exp2(steps / 1536.0));
}
