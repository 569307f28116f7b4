// Parsing of the driver parameter text.
#include "drvopts.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <strings.h>

namespace qxdrv {
namespace {

// Turns the driver parameter text into a DriverOptions in one pass from left to right.
// ParseDriverOptions cuts off a token at each comma, splits it at its first '=' and trims both
// halves, so the helpers compare and convert text without outer blanks. Nothing is reported as an
// error: a bad value falls back to a default.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool Equal(std::string_view a, const char *b)
{
    // strcasecmp needs a terminating zero, which a view into the middle of the parameter text
    // lacks, hence the copy.
    std::string sa(a);
    return strcasecmp(sa.c_str(), b) == 0;
}

// A whole decimal number; a huge one saturates so that a clamp can still apply.
bool ParseInt(std::string_view text, long long *out)
{
    std::string s(text);
    if (s.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // Text without digits leaves end at the start, and trailing characters leave it before the
    // zero, so "13x" is refused whole.
    if (end == s.c_str() || *end != '\0')
        return false;
    *out = v;  // ERANGE leaves LLONG_MIN/MAX, which every caller treats as out of range
    return true;
}

}  // namespace

DriverOptions ParseDriverOptions(const char *cmdline)
{
    DriverOptions opts;
    if (!cmdline)
        return opts;
    std::string_view rest(cmdline);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view token = rest.substr(0, comma);
        // The last token has no comma, so rest becomes empty and the loop ends.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);

        size_t eq = token.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = Trim(token.substr(0, eq));
        std::string_view value = Trim(token.substr(eq + 1));
        long long n = 0;
        if (Equal(key, "device")) {
            // The range is checked in long long, before int() could cut the number.
            if (ParseInt(value, &n) && n >= 0 && n <= INT_MAX)
                opts.device = int(n);
            else
                opts.device = DriverOptions().device;
        } else if (Equal(key, "share")) {
            if (Equal(value, "Y") || Equal(value, "yes") || value == "1")
                opts.share = true;
            else
                opts.share = false;  // N, no, 0 and anything malformed
        } else if (Equal(key, "buffer")) {
            // So 25 gives 19, 3 gives 12 and "x" gives 13.
            if (!ParseInt(value, &n))
                opts.bufferExp = kBufferExpDefault;
            else if (n < kBufferExpMin)
                opts.bufferExp = kBufferExpMin;
            else if (n > kBufferExpMax)
                opts.bufferExp = kBufferExpMax;
            else
                opts.bufferExp = int(n);
        }
    }
    return opts;
}

}  // namespace qxdrv
