// A private PulseAudio server with null sinks for tests and benchmarks, and a
// recorder of a sink's monitor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testpulse {

// Starts `pulseaudio` in a runtime folder of its own under baseDir, with `sinks` null
// sinks named sinkName(0), sinkName(1), ... (the first is the default sink) and a
// native socket without authentication; waits until it answers and points this
// process at it (PULSE_SERVER). Works as root and as a normal user. Stopping it (the
// destructor) ends the server and leaves no process behind.
class Server {
public:
    // Null and a reason (with the server's log) when it cannot start.
    // keepAwake=false leaves out the silent loopbacks that keep the sinks at a short
    // latency: each sink then runs at what its own streams ask, as on a desktop.
    static std::unique_ptr<Server> start(const std::string &baseDir, int sinks, std::string *error,
                                         bool keepAwake = true);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    static std::string sinkName(int index);
    const std::string &serverAddress() const { return address_; }  // "unix:/.../native"
    int pid() const { return pid_; }
    // Ends the server now; the destructor then has nothing left to do.
    void stop();
    // Kills the server at once (SIGKILL), as a crash would: its clients are cut
    // off without a word. Its folder and address stay, and so does PULSE_SERVER.
    void kill();
    // Starts the killed server again at the same address, sinks and all, so that
    // clients which kept the address (processes started meanwhile) find it.
    bool restart(std::string *error);

    static constexpr uint32_t kRate = 44100;  // of every sink

private:
    Server() = default;
    bool launch(std::string *error);  // runs the server in dir_ and waits until it answers
    int pid_ = -1;
    int sinks_ = 0;
    bool envSet_ = false;
    std::string dir_;
    std::string address_;
    std::string oldServer_;
    bool hadOldServer_ = false;
};

// The server a whole test suite plays into: started in SetUpTestSuite, ended
// in TearDownTestSuite, checked by each test's SetUp with running() and why().
class SuiteServer {
public:
    void start(const std::string &baseDir, int sinks) { server_ = Server::start(baseDir, sinks, &error_); }
    void stop() { server_.reset(); }
    bool running() const { return server_ != nullptr; }
    std::string why() const { return "the private PulseAudio server did not start: " + error_; }

private:
    std::unique_ptr<Server> server_;
    std::string error_;
};

// Records a sink's monitor as 16-bit stereo at Server::kRate on a thread of its own.
class Recorder {
public:
    // Null and a reason when the monitor cannot be opened.
    static std::unique_ptr<Recorder> start(const std::string &sinkName, std::string *error);
    ~Recorder();
    // Stops recording and returns the interleaved samples captured.
    std::vector<int16_t> stop();

private:
    Recorder() = default;
    void run();
    void *simple_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<int16_t> samples_;
};

// Root mean square of the samples, as a fraction of full scale (0..1).
double rms(const std::vector<int16_t> &samples);

}  // namespace testpulse
