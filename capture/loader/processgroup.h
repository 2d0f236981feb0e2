#pragma once

class QProcess;

// The loader and whatever it starts, as one group that ends at once.
namespace Platform {

// Starts the child in a process group of its own (a job object on Windows), so
// that whatever it starts can be ended with it.
void startInOwnGroup(QProcess &process);

// Ends the child and every process of its group at once.
void killGroup(QProcess &process);

}
