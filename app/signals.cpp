// Ending signals: the handler defers all real work to the program's own flow,
// since writing out a stdio buffer is not async-signal-safe.
#include "signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// the handler may run on a driver thread, so a lock-free atomic rather than a
// volatile sig_atomic_t carries the number to the main thread
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");
std::atomic<int> caughtSignal{0};

static const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// opened before any handler is installed; the handler only duplicates it
static int nullInput = -1;

extern "C" {
static void onEndingSignal(int sig)
{
    const int savedErrno = errno;
    caughtSignal.store(sig, std::memory_order_relaxed);
    // a read that waits for an answer is restarted after the handler and then
    // finds end of input; one about to start finds it too, so no window
    // between the dialogue's flag checks and its reads is left open
    if (nullInput >= 0)
        dup2(nullInput, STDIN_FILENO);
    errno = savedErrno;
}
}

void catchEndingSignals()
{
    nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);

    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    // restarted calls keep every other read and write as it was: a console
    // write interrupted by EINTR would drop its buffered text. Reset to the
    // default, so a second signal of the same kind ends the process at once
    // should the first one's flush hang on a stalled pipe
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int sig : endingSignals) {
        // an ignored signal stays ignored, as under nohup or a background job
        struct sigaction inherited = {};
        sigaction(sig, nullptr, &inherited);
        if (inherited.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

void endBySignal(int sig)
{
    // any further ending signal kills at once, in case the flush stalls
    for (const int ending : endingSignals) {
        struct sigaction current = {};
        sigaction(ending, nullptr, &current);
        if (current.sa_handler == onEndingSignal)
            std::signal(ending, SIG_DFL);
    }
    // a reader that has gone must not turn the end into SIGPIPE
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
    std::fflush(stdout);

    sigset_t sigOnly;
    sigemptyset(&sigOnly);
    sigaddset(&sigOnly, sig);
    sigprocmask(SIG_UNBLOCK, &sigOnly, nullptr);
    // its own handler was reset on delivery (SA_RESETHAND), so this ends it
    raise(sig);
    // not reached for an ending signal; the shell's code for it otherwise
    _exit(128 + sig);
}
