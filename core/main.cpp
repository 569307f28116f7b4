// Stand-in program until the real start-up lands: plays one module file through the
// engine's first audio driver until it ends.
#include <mikmod.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::printf("quavix: no module file given, nothing to play.\n");
        return 0;
    }

    // Before anything else, so that the engine serialises calls from several threads.
    MikMod_InitThreads();
    MikMod_RegisterAllDrivers();
    MikMod_RegisterAllLoaders();

    static char szDrvCmds[] = "device=0,share=N,buffer=13";
    md_device = 1;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    md_mixfreq = 44100;
    if (MikMod_Init(szDrvCmds)) {
        std::printf("quavix: cannot start the audio output: %s\n", MikMod_strerror(MikMod_errno));
        return 1;
    }

    MODULE *module = Player_Load(argv[1], 128, 0);
    if (!module) {
        std::printf("quavix: cannot load %s: %s\n", argv[1], MikMod_strerror(MikMod_errno));
        MikMod_Exit();
        return 1;
    }
    module->loop = 0;  // a song that jumps back on itself still ends
    Player_Start(module);
    while (Player_Active()) {
        MikMod_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Player_Stop();
    Player_Free(module);
    MikMod_Exit();
    return 0;
}
