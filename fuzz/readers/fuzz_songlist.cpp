// The song list reader: the file is written to a temporary folder and read by
// LoadLST, and the lines it queues are compared with the lines the file holds:
// every absolute path line up to the first line that is none, whole and in
// order, read with LF or CR LF.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "genoptions.h"
#include "handlecmd.h"
#include "songlist.h"
#include "storedname.h"

GENOPTIONS GenOptions;

namespace {

std::string gStored;  // the stored name of the list file
std::vector<std::string> gQueued;

// The lines a song list queues, from its bytes.
std::vector<std::string> expectedLines(std::string_view text)
{
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (line.size() > CCHMAXPATH)
            break;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.size() >= CCHMAXPATH || line.front() != '/' ||
            line.find('\0') != std::string_view::npos)
            break;
        out.emplace_back(line);
    }
    return out;
}

}  // namespace

MRESULT HandleCmd(HWND, MPARAM mpArg, ULONG ulCmd)
{
    if (ulCmd != QC_APPENDFILE && ulCmd != QC_INSERTFILE)
        std::abort();
    const char *stored = static_cast<const char *>(mpArg);
    if (stored[0] != STORED_MARK)
        std::abort();
    gQueued.emplace_back(StoredPath(stored));
    return nullptr;
}

// The writer beside the reader, SaveLST, is not run here.
HWND WinFileDlg(HWND, HWND, PFILEDLG) { std::abort(); }
APIRET DosReplaceFile(PCSZ, const void *, ULONG, ULONG) { std::abort(); }
ULONG WinMessageBox(HWND, HWND, PCSZ, PCSZ, ULONG, ULONG) { std::abort(); }

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    dir += "/qxfuzz-lst-" + std::to_string(getpid());
    gStored = StoredName(dir + ".lst");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *path = StoredPath(gStored.c_str());
    FILE *f = std::fopen(path, "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
    GenOptions.NewAction = size > 0 ? data[0] % 3 : 1;
    gQueued.clear();
    LoadLST(NULLHANDLE, gStored.c_str(), 0);
    std::remove(path);
    if (gQueued != expectedLines(std::string_view(reinterpret_cast<const char *>(data), size)))
        std::abort();
    return 0;
}
