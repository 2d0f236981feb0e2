#pragma once

#include <string_view>

// Text out of a Windows console program, as its reader expects it: Unicode to a console;
// redirected into a file or a pipe, Windows line ends in the console's code page (the
// system's ANSI code page when there is no console), as cmd.exe and PowerShell read a
// program's output. Without Qt, so that kestrix-embed writes as kestrix.com does.
namespace ConsoleWriter {

enum class Stream { Out, Err };

// 0 when the text was written; else the system's error code.
unsigned long write(Stream stream, std::wstring_view text);

}
