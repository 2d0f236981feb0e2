#pragma once

#include <QByteArray>
#include <QString>

// How a loader is found and started on this platform: loaderrun_unix.cpp or loaderrun_win.cpp.
namespace Platform {

// The name the loader is written under in the capture's working folder.
QString loaderFileName();

// The loader built into the executable: a Qt resource on Unix, a resource of the
// executable file (type "javaload", name "JavaLoaderEXE") on Windows, where the console
// companion kestrix.com takes the one in the kestrix.exe beside it. Empty when absent.
QByteArray embeddedLoader();

// True where the loader lists the plugged-in devices when run as "-u enum" (Linux's
// bjavaloader adapter, through bidentify). How the maker's JavaLoader would list them is
// not known, so on Windows a device is picked only by the PIN chosen before.
bool loaderListsDevices();

}
