#pragma once

#include <QString>

#include <optional>

// How this system's users write options that Kestrix spells otherwise, and what its file
// names and arguments may hold.
namespace CommandLinePlatform {

// The system's own way of asking a program for its help ("/?" on Windows); empty when none.
QString helpAlias();

// An option written in this system's own style ("/capture" on Windows): Kestrix takes none,
// but it must be told as a mistyped option, not taken for a file.
bool isNativeStyleOption(const QString &argument);

// The first argument whose bytes are no text in the system's encoding, shown with each such
// byte as \xFF; nothing when all are (Windows hands programs their arguments as text).
std::optional<QString> undecodableArgument(int argc, char **argv);

// True when a file of this base name is hidden from the user's listings (".x1.jpg" on Unix).
bool nameIsHidden(const QString &name);

}
