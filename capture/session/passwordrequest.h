#pragma once

// Why the device password is asked for, and what the asker may tell the user.
struct PasswordRequest
{
    enum class Why {
        AskedBefore, // the device asked at an earlier capture: ask before the loader runs
        Wanted,      // the loader asks for it now
        Rejected,    // the device rejected the last password typed
    };
    Why why = Why::Wanted;
    int triesLeft = -1;      // as the loader said; -1 when it did not
    bool triedEmpty = false; // the device counted the loader's empty password as a wrong one
};
