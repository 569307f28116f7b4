// Prints the version of the libmikmod the system runs, as the library itself
// tells it: what the program's engine host should report.
#include <mikmod.h>

#include <cstdio>

int main()
{
    std::printf("%ld\n", MikMod_GetVersion());
    return 0;
}
