// Writes the player's demo tune, an original one-minute XM in A minor with synthesised instruments.
#include "modgen.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using modgen::Cell;
using modgen::Effect;
using modgen::Pattern;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kC4 = 261.6255653;  // Hz
constexpr int kCycle = 128;          // frames per C-4 cycle in the melodic samples
constexpr uint32_t kMelodicRate = uint32_t(kC4 * kCycle + 0.5);
constexpr uint32_t kDrumRate = 44100;

// Deterministic noise, so that every build writes the same file.
struct Noise {
    uint32_t state = 0x1234567u;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 23) - 1.0;
    }
};

std::vector<int16_t> toPcm(const std::vector<double> &v, double peak = 0.9)
{
    double m = 1e-9;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = int16_t(std::lround(v[i] / m * peak * 32767));
    return out;
}

// A tone made of harmonics whose brightness and level settle during the attack; the
// loop after it repeats whole cycles of the settled tone, so it joins without a click.
modgen::Sample additive(const char *name, const std::vector<double> &harmonics, double attack, double brightDecay,
                        double sustain, double levelDecay)
{
    const int attackCycles = std::max(1, int(attack * kC4));
    const int loopCycles = 8;
    const int frames = (attackCycles + loopCycles) * kCycle;
    const int attackFrames = attackCycles * kCycle;
    auto settle = [&](double t, double tau) {  // 1 at the start, exactly 0 at the loop
        double end = std::exp(-attack / tau);
        return std::max(0.0, (std::exp(-t / tau) - end) / (1 - end));
    };
    std::vector<double> v(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        double t = std::min(n, attackFrames) / double(kMelodicRate);
        double level = sustain + (1 - sustain) * settle(t, levelDecay);
        double x = 0;
        for (size_t k = 0; k < harmonics.size(); ++k) {
            double h = double(k + 1);
            // Upper harmonics start brighter and fall back to their settled weight.
            double weight = harmonics[k] * (1 + (h - 1) * 0.35 * settle(t, brightDecay / h));
            x += weight * std::sin(2 * kPi * h * (n % kCycle) / kCycle);
        }
        v[size_t(n)] = level * x;
    }
    modgen::Sample s;
    s.name = name;
    s.pcm = toPcm(v);
    s.sixteenBit = true;
    s.rate = kMelodicRate;
    s.loopStart = uint32_t(attackFrames);
    s.loopLength = uint32_t(loopCycles * kCycle);
    return s;
}

modgen::Sample drum(const char *name, double seconds, double (*voice)(double t, Noise &, double &state))
{
    Noise noise;
    double state[4] = {0, 0, 0, 0};
    std::vector<double> v(size_t(seconds * kDrumRate));
    for (size_t n = 0; n < v.size(); ++n)
        v[n] = voice(n / double(kDrumRate), noise, state[0]);
    // Fade the last 5 ms so the sample ends at rest.
    size_t fade = kDrumRate / 200;
    for (size_t n = 0; n < fade && n < v.size(); ++n)
        v[v.size() - 1 - n] *= double(n) / double(fade);
    modgen::Sample s;
    s.name = name;
    s.pcm = toPcm(v);
    s.sixteenBit = true;
    s.rate = kDrumRate;
    return s;
}

// Kick: a sine swept down from 160 Hz to 45 Hz, with a short click on top.
double kickVoice(double t, Noise &noise, double &phase)
{
    double freq = 45 + 115 * std::exp(-t / 0.035);
    phase += 2 * kPi * freq / kDrumRate;
    double body = std::sin(phase) * std::exp(-t / 0.22);
    double click = t < 0.003 ? noise.next() * 0.4 * (1 - t / 0.003) : 0;
    return body + click;
}

// Snare: band-limited noise over a short 185 Hz body.
double snareVoice(double t, Noise &noise, double &low)
{
    double n = noise.next();
    low += 0.35 * (n - low);  // lowpass, then take the difference for a band
    double band = n - low;
    return 0.8 * band * std::exp(-t / 0.085) + 0.6 * std::sin(2 * kPi * 185 * t) * std::exp(-t / 0.045);
}

// Hi-hats: noise with the low end taken off, short or long.
double hatVoice(double t, Noise &noise, double &prev)
{
    double n = noise.next();
    double high = n - prev;
    prev = n;
    return high * std::exp(-t / 0.018);
}

double openHatVoice(double t, Noise &noise, double &prev)
{
    double n = noise.next();
    double high = n - prev;
    prev = n;
    return high * std::exp(-t / 0.32);
}

enum Inst : uint8_t { kLead = 1, kBass, kBell, kKick, kSnare, kHat, kOpenHat };
enum Channel { chLead, chEcho, chBass, chArp, chKick, chSnare, chHat, chCymbal, kChannels };

constexpr int A = 9, B = 11, C = 0, D = 2, E = 4, F = 5, G = 7;

struct Chord {
    int root;   // semitone
    int third;  // semitones above the root
};

// Am F C G, and the answer Dm Am F E.
const Chord kVerse[4] = {{A, 3}, {F, 4}, {C, 4}, {G, 4}};
const Chord kBridge[4] = {{D, 3}, {A, 3}, {F, 4}, {E, 4}};

// A melody line: notes as (octave, semitone, rows); octave 0 marks a rest.
struct Tone {
    int octave, semitone, rows;
};
using Line = std::vector<Tone>;

const Line kPhraseA = {
    {5, E, 4}, {5, A, 4}, {6, C, 2}, {5, B, 2}, {5, A, 4}, {5, A, 6}, {5, G, 2}, {5, F, 4}, {5, E, 4},
    {5, E, 4}, {5, G, 4}, {6, C, 4}, {6, D, 2}, {6, E, 2}, {6, D, 6}, {5, B, 2}, {5, G, 8},
};
const Line kPhraseA2 = {
    {5, E, 4}, {5, A, 4}, {6, C, 2}, {5, B, 2}, {5, A, 2}, {6, C, 2}, {6, D, 4}, {6, C, 4}, {5, A, 4}, {5, F, 4},
    {5, G, 4}, {5, E, 4}, {5, G, 2}, {5, A, 2}, {6, C, 4}, {5, B, 4}, {5, A, 2}, {5, G, 2}, {5, B, 8},
};
const Line kPhraseB = {
    {5, F, 4}, {5, A, 4}, {6, D, 6}, {6, C, 2}, {6, C, 4}, {6, E, 4}, {6, C, 4}, {5, A, 4},     {5, A, 4},
    {6, C, 4}, {6, F, 4}, {6, E, 2}, {6, D, 2}, {6, E, 8}, {6, D, 2}, {5, B, 2}, {5, G + 1, 4},
};
const Line kPhraseB2 = {
    {6, D, 4}, {6, F, 4}, {6, E, 2}, {6, D, 2}, {6, C, 4}, {6, E, 6}, {6, C, 2},
    {5, A, 8}, {5, F, 4}, {5, A, 4}, {6, C, 4}, {5, A, 4}, {5, B, 8}, {5, G + 1, 8},
};
const Line kEnding = {
    {5, E, 8}, {5, A, 8}, {5, A, 8}, {5, C + 12, 8}, {5, G, 8}, {5, E, 8}, {5, A, 12}, {0, 0, 4},
};

struct Section {
    const Chord *chords;
    const Line *melody;  // null: no lead
    bool drums;
    bool fill;    // a snare fill in the last bar
    bool ending;  // last pattern: one final chord
};

void put(Pattern &p, int row, int ch, uint8_t n, uint8_t inst, uint8_t vol)
{
    Cell &c = p.at(row, ch);
    c.note = n;
    c.instrument = inst;
    c.volume = vol;
}

Pattern makePattern(const Section &s)
{
    Pattern p(64, kChannels);
    // Each pattern sets its channel panning, so playing from any position sounds the same.
    const uint8_t pans[kChannels] = {112, 176, 128, 80, 128, 140, 170, 96};
    for (int ch = 0; ch < kChannels; ++ch) {
        p.at(0, ch).effect = Effect::Pan;
        p.at(0, ch).param = pans[ch];
    }

    for (int bar = 0; bar < 4; ++bar) {
        const Chord &ch = s.chords[bar];
        const int r0 = bar * 16;
        const bool lastBar = s.ending && bar == 3;

        // Bass: a syncopated root line with an octave jump and the fifth.
        if (lastBar) {
            put(p, r0, chBass, modgen::note(2, ch.root), kBass, 56);
            p.at(r0 + 14, chBass).note = modgen::kKeyOff;
        } else {
            const int rows[6] = {0, 3, 6, 8, 11, 14};
            const int steps[6] = {0, 0, 12, 0, 0, 7};
            const uint8_t vols[6] = {56, 44, 48, 54, 44, 46};
            for (int k = 0; k < 6; ++k) {
                int semis = ch.root + steps[k];
                put(p, r0 + rows[k], chBass, modgen::note(2 + semis / 12, semis % 12), kBass, vols[k]);
            }
        }

        // Bell arpeggio through the chord, in sixteenths.
        const int tones[8] = {0, ch.third, 7, 12, 7, ch.third, 0, 7};
        for (int k = 0; k < 8 && !lastBar; ++k) {
            int semis = ch.root + tones[k];
            put(p, r0 + 2 * k, chArp, modgen::note(4 + semis / 12, semis % 12), kBell, uint8_t(k % 2 ? 14 : 20));
        }
        if (lastBar)
            put(p, r0, chArp, modgen::note(4, ch.root), kBell, 28);

        if (!s.drums)
            continue;
        // Drums: four on the floor, snare on two and four, eighth hats with open offbeats.
        for (int beat = 0; beat < 4; ++beat) {
            int r = r0 + beat * 4;
            if (lastBar && beat > 0)
                break;
            put(p, r, chKick, modgen::note(4, C), kKick, 64);
            if (beat % 2 == 1)
                put(p, r, chSnare, modgen::note(4, C), kSnare, 48);
        }
        if (!lastBar) {
            put(p, r0 + 14, chKick, modgen::note(4, C), kKick, 36);  // a pickup before the next bar
            for (int k = 0; k < 8; ++k)
                put(p, r0 + 2 * k, chHat, modgen::note(4, C), kHat, uint8_t(k % 2 ? 30 : 18));
            put(p, r0 + 10, chCymbal, modgen::note(4, C), kOpenHat, 14);
        }
        if (s.fill && bar == 3) {
            const int rows[6] = {8, 10, 12, 13, 14, 15};
            for (int k = 0; k < 6; ++k)
                put(p, r0 + rows[k], chSnare, modgen::note(4, C), kSnare, uint8_t(30 + 5 * k));
        }
    }
    if (s.drums)
        put(p, 0, chCymbal, modgen::note(4, C), kOpenHat, 34);  // a crash on each downbeat of a section

    if (s.melody) {
        int row = 0;
        for (const Tone &t : *s.melody) {
            if (t.octave) {
                uint8_t n = modgen::note(t.octave + t.semitone / 12, t.semitone % 12);
                put(p, row, chLead, n, kLead, 44);
                // The echo answers three rows later, softer and on the other side.
                if (row + 3 < 64)
                    put(p, row + 3, chEcho, n, kLead, 16);
            } else {
                p.at(row, chLead).note = modgen::kKeyOff;
                if (row + 3 < 64)
                    p.at(row + 3, chEcho).note = modgen::kKeyOff;
            }
            row += t.rows;
        }
    }
    return p;
}

modgen::Song demoSong()
{
    modgen::Song song;
    song.name = "Quavix: Marble Sky";
    song.channels = kChannels;
    song.speed = 6;
    song.tempo = 128;  // four rows a beat: 128 beats per minute
    song.globalVolume = 64;

    song.samples.push_back(
        additive("Pluck lead", {1.0, 0.0, 0.45, 0.0, 0.28, 0.05, 0.18, 0.0, 0.1, 0.03, 0.06}, 0.30, 0.06, 0.55, 0.12));
    song.samples.push_back(additive("Round bass", {1.0, 0.35, 0.12, 0.04}, 0.20, 0.03, 0.7, 0.15));
    song.samples.push_back(additive("Glass bell", {1.0, 0.0, 0.0, 0.3, 0.0, 0.0, 0.0, 0.12}, 0.10, 0.05, 0.5, 0.05));
    song.samples.push_back(drum("Swept kick", 0.40, kickVoice));
    song.samples.push_back(drum("Noise snare", 0.28, snareVoice));
    song.samples.push_back(drum("Closed hat", 0.09, hatVoice));
    song.samples.push_back(drum("Open hat", 0.9, openHatVoice));

    // Envelopes in ticks (about 20 ms each): the lead and bell fade while they ring.
    std::vector<modgen::Instrument> insts;
    insts.push_back({"Pluck lead", 0, 1200, {{0, 64}, {8, 48}, {40, 30}, {120, 18}, {240, 8}}});
    insts.push_back({"Round bass", 1, 2000, {{0, 64}, {12, 52}, {60, 36}, {200, 20}}});
    insts.push_back({"Glass bell", 2, 3000, {{0, 64}, {10, 30}, {30, 10}, {60, 0}}});
    insts.push_back({"Swept kick", 3, 0, {}});
    insts.push_back({"Noise snare", 4, 0, {}});
    insts.push_back({"Closed hat", 5, 0, {}});
    insts.push_back({"Open hat", 6, 0, {}});
    song.instruments = insts;

    const Section sections[] = {
        {kVerse, nullptr, true, false, false},  // intro: rhythm section alone
        {kVerse, &kPhraseA, true, false, false},  {kVerse, &kPhraseA2, true, true, false},
        {kBridge, &kPhraseB, true, false, false}, {kBridge, &kPhraseB2, true, true, false},
        {kVerse, &kPhraseA, true, false, false},  {kVerse, &kPhraseA2, true, false, false},
        {kVerse, &kEnding, true, false, true},
    };
    // Am F C Am for the close, so the final bar rests on the tonic.
    static const Chord closing[4] = {{A, 3}, {F, 4}, {C, 4}, {A, 3}};
    for (size_t i = 0; i < std::size(sections); ++i) {
        Section s = sections[i];
        if (s.ending)
            s.chords = closing;
        song.patterns.push_back(makePattern(s));
        song.orders.push_back(uint8_t(i));
    }
    return song;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_gen OUT.xm\n");
        return 2;
    }
    try {
        std::filesystem::path out = argv[1];
        std::string dir = out.parent_path().empty() ? "." : out.parent_path().string();
        modgen::writeFile(dir, out.filename().string(), modgen::write(modgen::Format::XM, demoSong()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "demo_gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
