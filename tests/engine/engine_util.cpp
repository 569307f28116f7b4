// Helpers of the engine tests.
#include "engine_util.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace enginetest {

// Drives the engine through a song and reads recorded wave files back into memory. Both play
// functions start the module and call MikMod_Update() until the player stops or the allowed
// updates run out. PlayToEnd leaves the module to its caller, whereas PlayAndLose frees it.
long PlayToEnd(MODULE *module, bool realTime, long maxUpdates)
{
    qxdrv::Start(module);
    long updates = 0;
    while (Player_Active()) {
        if (updates++ >= maxUpdates) {
            Player_Stop();
            return -1;
        }
        MikMod_Update();
        if (realTime)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Player_Stop();
    return updates;
}

Loss PlayAndLose(MODULE *module, const std::function<void()> &takeAway, long maxUpdates)
{
    Loss r;
    qxdrv::Start(module);
    auto update = [] {
        MikMod_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    for (int i = 0; i < 20; i++)
        update();
    r.toldEarly = qxdrv::DeviceLost() != nullptr;
    takeAway();
    long updates = 0;
    for (; Player_Active() && updates < maxUpdates; updates++) {
        update();
        // Only the first report is kept, later ones being ignored.
        if (r.told.empty() && qxdrv::DeviceLost())
            r.told = qxdrv::DeviceLost();
    }
    r.ended = !Player_Active();
    Player_Stop();
    qxdrv::Free(module);
    return r;
}

WaveFile ReadWave(const std::string &path)
{
    WaveFile w;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    w.fileSize = d.size();
    // The fixed offsets below need a full header; a shorter file comes back with riff false and
    // only fileSize set.
    if (d.size() < 44)
        return w;
    auto u16 = [&](size_t at) { return uint16_t(d[at] | d[at + 1] << 8); };
    // Builds the value from little-endian bytes whatever the host's order: 44 AC 00 00 gives
    // 0xAC44, or 44100.
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    w.riff = !std::memcmp(&d[0], "RIFF", 4) && !std::memcmp(&d[8], "WAVEfmt ", 8) && u32(16) == 16 &&
             !std::memcmp(&d[36], "data", 4);
    w.riffSize = u32(4);
    w.formatTag = u16(20);
    w.channels = u16(22);
    w.rate = u32(24);
    w.byteRate = u32(28);
    w.blockAlign = u16(32);
    w.bits = u16(34);
    w.dataSize = u32(40);
    w.data.assign(d.begin() + 44, d.end());
    return w;
}

std::vector<int16_t> WaveFile::samples16() const
{
    // An odd last byte is left out.
    std::vector<int16_t> s(data.size() / 2);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = int16_t(data[2 * i] | data[2 * i + 1] << 8);
    return s;
}

}  // namespace enginetest
