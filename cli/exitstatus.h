#pragma once

#include <QString>

// How `kestrix --capture` ends: one status a cause, so that a script can tell them apart.
namespace ExitStatus {

enum Status : int {
    Saved = 0,           // every file of the screenshot was saved
    Failed = 1,          // the loader failed for a reason Kestrix does not recognise
    Usage = 2,           // the command line is wrong
    NoDevice = 3,        // no device, or none with the PIN given
    PasswordWanted = 4,  // the device wants its password and none was given: nothing was sent
    PasswordRejected = 5, // the device rejected the password
    TooFewTries = 6,     // fewer than 3 password tries left: the loader did not try
    NoPermission = 7,    // the user may not open the USB device
    DeviceBusy = 8,      // another program holds the device
    LoaderMissing = 9,   // the maker's USB driver or Linux's bjavaloader is missing
    TimedOut = 10,       // the loader did not end in time and was ended
    NoBitmap = 11,       // the loader wrote no screen, or one that is not a valid bitmap
    SaveFailed = 12,     // the file could not be written (folder missing or read-only, bad name, numbers used up)
    SettingsFailed = 13, // the settings could not be read or written
    StartFailed = 14,    // the loader could not be started (its working folder, the process)
    SeveralDevices = 15, // several devices plugged in and none chosen: nothing was captured
    NoDisplay = 16,      // the window could not open: no display, or the window system did not start
    OutputFailed = 17,   // standard output could not be written: what was saved is told on standard error
};

// The table `--help` prints: each status with what it means, in Chinese.
QString table();

// What status 9 means here: the loader this system runs is named.
QString loaderMissingMeaning();

// How a command ends that Ctrl+C (or another signal) interrupted, as this system tells it.
QString interruptedMeaning();

}
