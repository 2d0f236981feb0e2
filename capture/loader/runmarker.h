#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

// A mark in the environment of one loader run, which every process it starts inherits,
// also one that leaves its process group (setsid) or outlives its parent: by it, what the
// loader left running is found and ended once the run is over.
class RunMarker
{
public:
    static constexpr auto Name = "KESTRIX_CAPTURE_RUN";

    RunMarker(); // a fresh mark, this process's and no other run's

    // This process's environment with the mark added: the loader's.
    QProcessEnvironment environment() const;

    // Ends every process of this user that still carries the mark; gives how many. A
    // process that cleared its environment is not found. Nothing on Windows, where the
    // run's job object ends them all (runmarker_win.cpp).
    int endMarked() const;

private:
    QByteArray m_entry; // "KESTRIX_CAPTURE_RUN=<mark>"
};
