#pragma once

// `kestrix --capture` and its options: one capture without a window, for scripts and
// terminals, built on the same capture session the window drives.
namespace CommandLine {

// True when the arguments name one of the command line's options (--capture, --help,
// --version, ...); otherwise the window starts, and Qt takes its own arguments.
bool wanted(int argc, char **argv);

// Parses the arguments and does what they ask; returns the process's exit status
// (ExitStatus). Makes its own QCoreApplication: no display is needed.
int run(int argc, char **argv);

}
