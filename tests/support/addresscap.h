// Running out of memory for real, for the tests of what a failed allocation
// leaves behind.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace qxtest {

// The sanitizers' allocators end the process instead of returning null.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAllocationsCanFail = false;
#else
constexpr bool kAllocationsCanFail = true;
#endif

// Holds the address space to what the process maps now plus some slack, so
// that a larger allocation fails as it does when memory runs out.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(size_t cbSlack)
    {
        unsigned long ulPages = 0;
        FILE *f = fopen("/proc/self/statm", "r");
        if (f) {
            ok_ = fscanf(f, "%lu", &ulPages) == 1;
            fclose(f);
        }
        getrlimit(RLIMIT_AS, &old_);
        rlimit cap = old_;
        cap.rlim_cur = ulPages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + cbSlack;
        ok_ = ok_ && setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &old_); }
    AddressSpaceCap(const AddressSpaceCap &) = delete;
    AddressSpaceCap &operator=(const AddressSpaceCap &) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    bool ok_ = false;
};

}  // namespace qxtest
