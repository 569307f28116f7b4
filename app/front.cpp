// The program as it is started: a small front without the toolkit that starts
// the engine host at once and then becomes the player (quavix-player), which
// takes that host over. Loading the host's libraries then overlaps the
// player's own loading, the toolkit's, the longest part of a start.
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostspawn.h"
#include "instancelock.h"
#include "instancename.h"

extern char **environ;

int main(int argc, char *argv[])
{
    const std::string player = qxspawn::Find("quavix-player");
    if (player.empty()) {
        fprintf(stderr, "quavix: The player (quavix-player) was not found. Looked for:\n");
        for (const std::string &place : qxspawn::Places("quavix-player"))
            fprintf(stderr, "%s\n", place.c_str());
        return 1;
    }
    // A host only for a copy that will play: not for one that hands its file
    // to the running copy, nor for one given more than one file.
    unsetenv(qxspawn::kGivenVar);
    const std::string host = argc <= 2 && !qxlock::nameHeld(kInstanceName) ? qxspawn::Find("quavix-engine") : "";
    qxspawn::Host given;
    // This thread becomes the player's main thread: the host, which ends with
    // the thread that spawned it, ends with the player.
    const qxspawn::SpawnFn spawn = [&](pid_t *pid, const posix_spawn_file_actions_t *fa, char *const av[]) {
        return posix_spawn(pid, host.c_str(), fa, nullptr, av, environ);
    };
    if (!host.empty() && qxspawn::Start(host, spawn, &given))
        qxspawn::Give(given);
    execv(player.c_str(), argv);
    fprintf(stderr, "quavix: The player %s could not be started: %s\n", player.c_str(), strerror(errno));
    return 1;
}
