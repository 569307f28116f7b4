// Fork-per-input mutation fuzzer for the module engine, with a minimiser and a reproduction check.
#include "child.h"
#include "mutate.h"
#include "seeds.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace qxfuzz;

namespace {

const char kUsage[] =
    "usage: qxfuzz seeds DIR\n"
    "       qxfuzz fuzz [-j JOBS] [-n RUNS] [-T SECONDS] [-t CPU] [-m MB] [-s SEED] [--loop] [--hq] [--seek] "
    "[--no-title] -o OUT SEEDDIR...\n"
    "       qxfuzz min [-t CPU] [-m MB] [--loop] [--hq] [--seek] [--no-title] IN OUT\n"
    "       qxfuzz check [-r RUNS] [-t CPU] [-m MB] [--loop] [--hq] [--seek] [--no-title] FILE...\n"
    "  seeds  writes small valid modules of every format, with .fields files naming their header fields\n"
    "  fuzz   mutates the seeds, runs each mutant in a child and keeps, in OUT, the smallest input\n"
    "         for every distinct crash site or hang (and one refused file per format)\n"
    "  min    shrinks IN while it still fails the same way, writes OUT\n"
    "  check  runs each FILE RUNS times (default 3), each in a fresh qxplay process, CPU limit 5 s\n"
    "  -t     CPU seconds after which a run counts as hung (fuzz and min: 1, check: 5)\n"
    "  -m     address-space cap in MiB (fuzz: 1536, as the engine host has; min and check: none)\n";

[[noreturn]] void usage(const std::string &why)
{
    std::fprintf(stderr, "qxfuzz: %s\n%s", why.c_str(), kUsage);
    std::exit(2);
}

std::vector<uint8_t> readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        usage("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        usage("cannot write " + path.string());
}

bool save(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        std::fprintf(stderr, "qxfuzz: cannot write %s\n", path.c_str());
    return bool(out);
}

double number(const char *text, const char *what)
{
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || v < 0)
        usage(std::string("bad ") + what + ": " + text);
    return v;
}

// Options shared by every command; returns the remaining words.
struct Common {
    RunOptions run;
    Limits limits;
    int jobs = int(std::max(1u, std::thread::hardware_concurrency() - 1));
    double runs = 0;
    double seconds = 0;
    uint64_t seed = 1;
    int repeats = 3;
    double memoryMB = -1;  // -1: the command's own default
    std::string out;
    std::vector<std::string> words;
};

Common parse(int argc, char **argv, int first)
{
    Common c;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char *what) {
            if (i + 1 >= argc)
                usage(std::string("missing ") + what);
            return argv[++i];
        };
        if (a == "-j")
            c.jobs = std::max(1, int(number(value("jobs"), "jobs")));
        else if (a == "-n")
            c.runs = number(value("runs"), "runs");
        else if (a == "-T")
            c.seconds = number(value("seconds"), "seconds");
        else if (a == "-t")
            c.limits.cpuSeconds = std::max(0.05, number(value("cpu"), "cpu"));
        else if (a == "-s")
            c.seed = uint64_t(number(value("seed"), "seed"));
        else if (a == "-m")
            c.memoryMB = number(value("megabytes"), "megabytes");
        else if (a == "-r")
            c.repeats = std::max(1, int(number(value("runs"), "runs")));
        else if (a == "-o")
            c.out = value("out");
        else if (a == "--loop")
            c.run.loop = true;
        else if (a == "--hq")
            c.run.hq = true;
        else if (a == "--seek")
            c.run.seek = true;
        else if (a == "--no-title")
            c.run.title = false;
        else if (!a.empty() && a[0] == '-')
            usage("unknown option " + a);
        else
            c.words.push_back(a);
    }
    if (c.memoryMB >= 0)
        c.limits.memoryCap = uint64_t(c.memoryMB * 1048576.0);
    return c;
}

std::vector<Input> loadSeeds(const std::vector<std::string> &dirs)
{
    std::vector<Input> seeds;
    for (const auto &dir : dirs) {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(dir, ec)) {
            if (!entry.is_regular_file() || entry.path().extension() == ".fields")
                continue;
            Input in;
            in.name = entry.path().filename().string();
            in.ext = entry.path().extension().string();
            if (!in.ext.empty())
                in.ext.erase(0, 1);
            in.bytes = readFile(entry.path());
            in.fields = readFields(entry.path().string() + ".fields");
            seeds.push_back(std::move(in));
        }
        if (ec)
            usage("cannot list " + dir);
    }
    std::sort(seeds.begin(), seeds.end(), [](const Input &a, const Input &b) { return a.name < b.name; });
    return seeds;
}

// What a played mutant did, coarse enough that the corpus only keeps new shapes.
std::string shapeOf(const std::string &ext, const RunReport &r)
{
    std::string s = ext;
    for (uint32_t v : r.shape)
        s += ":" + std::to_string(std::min<uint32_t>(v, 300));
    s += ":" + std::to_string(std::min(uint32_t(r.updates), 24u));
    return s;
}

volatile sig_atomic_t gStop = 0;

int cmdFuzz(const Common &c)
{
    if (c.out.empty() || c.words.empty())
        usage("fuzz needs -o OUT and a seed folder");
    std::vector<Input> corpus = loadSeeds(c.words);
    if (corpus.empty())
        usage("no seeds");
    fs::create_directories(c.out);
    const fs::path work = fs::path(c.out) / "work";
    fs::create_directories(work);
    FreshPlayer fresh;
    std::signal(SIGINT, [](int) { gStop = 1; });
    std::signal(SIGTERM, [](int) { gStop = 1; });

    std::map<std::string, std::vector<size_t>> byExt;
    for (size_t i = 0; i < corpus.size(); ++i)
        byExt[corpus[i].ext].push_back(i);
    std::vector<std::string> exts;
    for (const auto &[ext, _] : byExt)
        exts.push_back(ext);

    std::mt19937_64 rng(c.seed);
    const int jobs = c.jobs;
    RunReport *reports = mapReports(size_t(jobs));
    struct Slot {
        pid_t pid = 0;
        Input input;
        std::chrono::steady_clock::time_point started;
        bool killed = false;
    };
    std::vector<Slot> slots(static_cast<size_t>(jobs));
    std::set<std::string> shapes;
    std::map<std::string, size_t> kept;       // key -> size of the file kept for it
    std::map<std::string, size_t> triedSize;  // forked child's key -> smallest size checked
    std::map<std::string, uint64_t> counts;
    std::ofstream log(fs::path(c.out) / "found.txt", std::ios::app);
    uint64_t runs = 0;
    const auto begin = std::chrono::steady_clock::now();
    auto lastReport = begin;

    auto finish = [&](Slot &slot, const Result &res) {
        ++counts[outcomeName(res.outcome)];
        if (res.outcome == Outcome::Played) {
            const std::string shape = shapeOf(slot.input.ext, res.report);
            if (byExt[slot.input.ext].size() < 400 && shapes.insert(shape).second) {
                byExt[slot.input.ext].push_back(corpus.size());
                corpus.push_back(std::move(slot.input));
            }
            return;
        }
        if (res.outcome == Outcome::Refused) {
            const std::string key = "refused-" + slot.input.ext;
            if (!kept.count(key)) {
                kept[key] = slot.input.bytes.size();
                writeFile(fs::path(c.out) / (key + "." + slot.input.ext), slot.input.bytes);
            }
            return;
        }
        if (res.outcome != Outcome::Crashed && res.outcome != Outcome::Hung)
            return;
        // Checking costs two fresh runs: only for a cause not yet tried this small.
        const std::string forkedKey = res.key() + "-" + slot.input.ext;
        auto tried = triedSize.find(forkedKey);
        if (tried != triedSize.end() && tried->second <= slot.input.bytes.size())
            return;
        triedSize[forkedKey] = slot.input.bytes.size();
        // Keep only what a fresh process on the file does too, under two heap
        // layouts, and file it by what the fresh process did.
        const std::string probe = (work / ("probe." + slot.input.ext)).string();
        if (!save(probe, slot.input.bytes))
            return;
        RunOptions shifted = c.run;
        shifted.heapShift = 1;
        const Result a = fresh.run(probe, c.run, c.limits);
        const Result b = fresh.run(probe, shifted, c.limits);
        if ((a.outcome != Outcome::Crashed && a.outcome != Outcome::Hung) || a.key() != b.key()) {
            ++counts["unsteady"];
            return;
        }
        const std::string key = a.key() + "-" + slot.input.ext;
        auto it = kept.find(key);
        if (it != kept.end() && it->second <= slot.input.bytes.size())
            return;
        kept[key] = slot.input.bytes.size();
        writeFile(fs::path(c.out) / (key + "." + slot.input.ext), slot.input.bytes);
        log << key << "." << slot.input.ext << " " << slot.input.bytes.size() << " bytes from " << slot.input.name
            << ": " << a.describe() << std::endl;
        if (it == kept.end())
            std::fprintf(stderr, "qxfuzz: new %s from %s (%zu bytes): %s\n", key.c_str(), slot.input.name.c_str(),
                         slot.input.bytes.size(), a.describe().c_str());
    };

    int running = 0;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - begin).count();
        const bool more = !gStop && (c.runs == 0 || double(runs) < c.runs) && (c.seconds == 0 || elapsed < c.seconds);
        if (!more && running == 0)
            break;
        for (int s = 0; more && s < jobs; ++s) {
            Slot &slot = slots[size_t(s)];
            if (slot.pid)
                continue;
            const auto &pool = byExt[exts[rng() % exts.size()]];
            const Input &parent = corpus[pool[rng() % pool.size()]];
            const Input &donor = corpus[pool[rng() % pool.size()]];
            slot.input.name = parent.name;
            slot.input.ext = parent.ext;
            slot.input.fields = parent.fields;
            slot.input.bytes = mutate(parent, donor, rng);
            slot.started = now;
            slot.killed = false;
            const std::string file = (work / ("slot" + std::to_string(s) + "." + slot.input.ext)).string();
            if (!save(file, slot.input.bytes))
                return 1;
            slot.pid = spawnForked(file, c.run, c.limits, &reports[s]);
            if (slot.pid < 0) {
                std::perror("qxfuzz: fork");
                return 1;
            }
            ++running;
            ++runs;
        }
        if (std::chrono::duration<double>(now - lastReport).count() > 15) {
            lastReport = now;
            std::fprintf(
                stderr,
                "qxfuzz: %llu runs in %.0f s; played %llu refused %llu crashed %llu hung %llu unsteady %llu; corpus "
                "%zu; kept %zu\n",
                static_cast<unsigned long long>(runs), elapsed, static_cast<unsigned long long>(counts["played"]),
                static_cast<unsigned long long>(counts["refused"]), static_cast<unsigned long long>(counts["crashed"]),
                static_cast<unsigned long long>(counts["hung"]), static_cast<unsigned long long>(counts["unsteady"]),
                corpus.size(), kept.size());
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            for (int s = 0; s < jobs; ++s)
                if (slots[size_t(s)].pid == pid) {
                    Slot &slot = slots[size_t(s)];
                    slot.pid = 0;
                    --running;
                    finish(slot, classify(status, slot.killed, reports[s]));
                }
            continue;
        }
        for (auto &slot : slots)
            if (slot.pid && !slot.killed &&
                std::chrono::duration<double>(now - slot.started).count() > c.limits.wallSeconds) {
                kill(slot.pid, SIGKILL);
                slot.killed = true;
            }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::fprintf(stderr, "qxfuzz: done, %llu runs, %zu kept in %s\n", static_cast<unsigned long long>(runs),
                 kept.size(), c.out.c_str());
    return 0;
}

int cmdMin(Common c)
{
    if (c.memoryMB < 0)
        c.limits.memoryCap = 0;
    if (c.words.size() != 2)
        usage("min needs IN and OUT");
    std::vector<uint8_t> best = readFile(c.words[0]);
    FreshPlayer fresh;
    const std::string probe = c.words[1] + ".probe";
    auto run = [&](const std::vector<uint8_t> &bytes) {
        return save(probe, bytes) ? fresh.run(probe, c.run, c.limits) : Result{};
    };
    const Result first = run(best);
    if (first.outcome != Outcome::Crashed && first.outcome != Outcome::Hung && first.outcome != Outcome::Refused) {
        std::fprintf(stderr, "qxfuzz: %s does not fail: %s\n", c.words[0].c_str(), first.describe().c_str());
        return 1;
    }
    const std::string key = first.key();
    std::fprintf(stderr, "qxfuzz: shrinking %zu bytes that fail as %s\n", best.size(), key.c_str());
    auto same = [&](const std::vector<uint8_t> &candidate) { return run(candidate).key() == key; };

    bool progress = true;
    while (progress) {
        progress = false;
        // Cut the tail, then whole chunks anywhere, halving the chunk each round.
        for (size_t chunk = std::max<size_t>(1, best.size() / 2); chunk >= 1; chunk /= 2) {
            while (best.size() > chunk) {
                std::vector<uint8_t> cut(best.begin(), best.end() - long(chunk));
                if (!same(cut))
                    break;
                best = std::move(cut);
                progress = true;
            }
            for (size_t at = 0; at + chunk <= best.size();) {
                std::vector<uint8_t> cut = best;
                cut.erase(cut.begin() + long(at), cut.begin() + long(at + chunk));
                if (same(cut)) {
                    best = std::move(cut);
                    progress = true;
                } else {
                    at += chunk;
                }
            }
            if (chunk == 1)
                break;
        }
    }
    // Clear what does not matter, so the bytes left are the ones that do.
    if (first.outcome != Outcome::Hung)
        for (size_t at = 0; at < best.size(); ++at) {
            if (!best[at])
                continue;
            std::vector<uint8_t> zeroed = best;
            zeroed[at] = 0;
            if (same(zeroed))
                best = std::move(zeroed);
        }
    writeFile(c.words[1], best);
    std::remove(probe.c_str());
    std::fprintf(stderr, "qxfuzz: %zu bytes left, %s\n", best.size(), run(best).describe().c_str());
    return 0;
}

int cmdCheck(Common c)
{
    if (c.words.empty())
        usage("check needs files");
    if (c.limits.cpuSeconds == Limits{}.cpuSeconds)
        c.limits.cpuSeconds = 5;
    c.limits.wallSeconds = c.limits.cpuSeconds * 3 + 5;
    if (c.memoryMB < 0)
        c.limits.memoryCap = 0;
    FreshPlayer fresh;
    int unsteady = 0;
    for (const auto &file : c.words) {
        std::string firstKey, text;
        int agree = 0;
        for (int r = 0; r < c.repeats; ++r) {
            RunOptions options = c.run;
            options.heapShift = r;  // every run under another heap layout
            const Result res = fresh.run(file, options, c.limits);
            if (r == 0) {
                firstKey = res.key();
                text = res.describe();
            }
            agree += res.key() == firstKey;
        }
        std::printf("%s: %d/%d %s\n", file.c_str(), agree, c.repeats, text.c_str());
        unsteady += agree != c.repeats;
    }
    return unsteady ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        usage("missing command");
    const std::string cmd = argv[1];
    if (cmd == "seeds") {
        if (argc != 3)
            usage("seeds needs DIR");
        return writeSeeds(argv[2]) ? 0 : 1;
    }
    const Common c = parse(argc, argv, 2);
    if (cmd == "fuzz")
        return cmdFuzz(c);
    if (cmd == "min")
        return cmdMin(c);
    if (cmd == "check")
        return cmdCheck(c);
    usage("unknown command " + cmd);
}
