// A program for the session tests to start: writes what it was given into
// QX_RECORD_DIR/PID.rec (its arguments, parent, session, open descriptors,
// where the standard three lead, its signal mask and ignored signals) and ends.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

static std::string link(int fd)
{
    char path[64], target[4096];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(path, target, sizeof target - 1);
    return n < 0 ? std::string("-") : std::string(target, static_cast<size_t>(n));
}

static std::string statusLine(const std::string &key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", key.size() + 1));
    return "-";
}

int main(int argc, char **argv)
{
    const char *dir = std::getenv("QX_RECORD_DIR");
    if (!dir)
        return 2;
    std::ostringstream rec;
    rec << "argc " << argc << "\nargv0 " << argv[0] << "\npid " << getpid() << "\nppid " << getppid() << "\nsid "
        << getsid(0) << "\n";
    rec << "fds";
    if (DIR *d = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(d))
                rec << " " << e->d_name;
        closedir(d);
    }
    rec << "\n";
    for (int fd = 0; fd < 3; ++fd)
        rec << "fd" << fd << " " << link(fd) << "\n";
    rec << "sigblk " << statusLine("SigBlk") << "\nsigign " << statusLine("SigIgn") << "\n";
    const std::string base = std::string(dir) + "/" + std::to_string(getpid());
    {
        std::ofstream out(base + ".tmp");
        out << rec.str();
        if (!out.flush())
            return 3;
    }
    // Whole or not at all: the test reads it as soon as the name is there.
    return std::rename((base + ".tmp").c_str(), (base + ".rec").c_str()) == 0 ? 0 : 4;
}
