// A loader other than the simulated handheld: it takes the same command line,
// says who it is and writes no bitmap, as a loader without a device would.
#include <cstdio>

int main()
{
    std::puts("other loader: no handheld here");
    return 1;
}
