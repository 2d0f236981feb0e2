#pragma once

#include <QString>

// How this system's users write options that Kestrix spells otherwise.
namespace CommandLinePlatform {

// The system's own way of asking a program for its help ("/?" on Windows); empty when none.
QString helpAlias();

// An option written in this system's own style ("/capture" on Windows): Kestrix takes none,
// but it must be told as a mistyped option, not taken for a file.
bool isNativeStyleOption(const QString &argument);

}
