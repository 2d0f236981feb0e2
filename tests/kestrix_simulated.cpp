// kestrix as a user runs it, with the simulated handheld for its loader: what the tests of
// the command line run where the build embeds another loader (a packager's bjavaloader).
#include "capture/loader/loaderrun.h"

#define main kestrixMain
#include "app/main.cpp"
#undef main

int main(int argc, char *argv[])
{
    LoaderRun::setProgramSource(QStringLiteral(KESTRIX_SIMHANDHELD));
    return kestrixMain(argc, argv);
}
