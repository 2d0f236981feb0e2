#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How a device password reaches the loader. On Linux it goes through the loader's standard
// input, announced by "-s", since any local user reads a process's arguments; the maker's
// JavaLoader.exe takes it only as "-w<password>". Without a password the loader is given
// nothing at all.
namespace LoaderPassword {

// False for a password the loader would not receive as typed (a line break, or on Windows a
// character the system's code page lacks): sent, it would only spend one of the device's tries.
bool canPass(const QString &password);

// The options that go before the PIN and "-u".
QStringList options(const QString &password);

// What the loader reads on its standard input: the password and a line break, or nothing.
QByteArray input(const QString &password);

}
