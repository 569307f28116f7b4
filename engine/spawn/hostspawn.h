// Finding the engine host and the player, and starting a host: shared by the
// player and its front, so it uses neither the toolkit nor the engine.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "wire.h"

namespace qxspawn {

// Where a helper program of ours may be, from the running program's own file:
// beside it (the build tree; tests and benchmarks have links beside them), then
// ../libexec/quavix/ from it, where an installed prefix keeps them. Never a
// path fixed at build time, so a copied or moved program does not run another
// tree's helpers. Empty when the program's own path cannot be read.
std::vector<std::string> Places(const char *name);

// The first of those that holds a program we may run, else "".
std::string Find(const char *name);

// A host started with its channel (our end) and its shared state.
struct Host {
    pid_t pid = -1;
    int channel = -1;
    int state = -1;  // the memfd, sizeof(qxwire::Shared) bytes
};

// Runs the spawn where the caller wants it (a thread that lives as long as
// the program): posix_spawn's result.
using SpawnFn = std::function<int(pid_t *, const posix_spawn_file_actions_t *, char *const argv[])>;

// Starts the host at path: a socket pair of packets, its state in a memfd
// made ready for it, both given to the host as its descriptors 3 and 4. Our
// descriptors are close-on-exec. False, with nothing left open, on a failure.
bool Start(const std::string &path, const SpawnFn &spawn, Host *out);

// The environment variable through which the front hands the host it started
// to the player it becomes: "pid channel state".
constexpr char kGivenVar[] = "QX_ENGINE_GIVEN";
// The name of a host's state as the system shows it.
constexpr char kStateName[] = "quavix-engine-state";

// Hands h over to the program this one executes: its descriptors stay open
// across the exec, and the environment names them.
void Give(const Host &h);

// The host given to this program, if the environment names one that is really
// its own: a live child of this process, a packet socket and a state of the
// right size; its descriptors become close-on-exec. The variable is removed
// either way; descriptors given that look like a host's but are not usable
// are closed, and a child we cannot talk to is ended. pid -1 when none.
// Call it before any other thread runs (unsetenv).
Host TakeGiven();

}  // namespace qxspawn
