#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

#include <cstddef>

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

    // Unix, async-signal-safe (for the guard of a killed Kestrix): the mark, "<Name>=...",
    // in the environment of process `pid`, copied into `mark`; its length, 0 for none.
    static std::size_t read(int pid, char *mark, std::size_t room);
    // Kills every other process whose environment holds this mark; gives how many.
    static int killCarriers(const char *mark, std::size_t length);

private:
    QByteArray m_entry; // "KESTRIX_CAPTURE_RUN=<mark>"
};
