// Ending signals: SIGINT, SIGTERM and SIGHUP (Ctrl-C, kill, a closed
// terminal) still end the program by that signal, but only once the console
// output buffered so far has been written out.
#ifndef CHECKERCUBE_SIGNALS_H
#define CHECKERCUBE_SIGNALS_H

#include <atomic>

// The ending signal caught so far, 0 while none has come. The handler only
// records it; the program acts on it where writing and ending are safe.
extern std::atomic<int> caughtSignal;

// Call once the standard descriptors are open and before the first read:
// catches each ending signal that the process did not inherit as ignored.
// After one has been caught, standard input reads as ended, so that a read
// that waits for an answer returns at once.
void catchEndingSignals();

// Writes out the buffered standard output, then ends the process by sig.
[[noreturn]] void endBySignal(int sig);

// One flag read while no signal has come, so that the idle callback may call
// it on every pass.
inline void endOnCaughtSignal()
{
    if (const int sig = caughtSignal.load(std::memory_order_relaxed))
        endBySignal(sig);
}

#endif
