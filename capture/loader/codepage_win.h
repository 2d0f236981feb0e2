#pragma once

#include <QString>

namespace Platform {

// True when every character of `text` survives the given code page without a best-fit
// look-alike: what a console program started with it as an argument receives.
bool arrivesIntactIn(unsigned codePage, const QString &text);

}
