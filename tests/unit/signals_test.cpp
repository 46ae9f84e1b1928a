// The ending-signal set-up alone, in a child process per case: a signal that
// lands just before a console read, a moment that no signal sent to the
// running program can be timed to hit (the real program's signal table is
// tests/hardening/ending_test.cpp), and a signal inherited as ignored.
#include "dialogue.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Standard input on a pipe whose write end stays open, so that a read waits
// for as long as nothing replaces it; the alarm bounds that wait.
void waitingInput()
{
    int fds[2];
    if (pipe(fds) != 0)
        std::_Exit(3);
    dup2(fds[0], STDIN_FILENO);
    alarm(10);
}

// A signal that lands just before the dialogue's read must not leave that
// read waiting: it finds end of input at once, and the program then ends by
// the signal, not by the alarm.
TEST(SignalsDeathTest, SignalJustBeforeAReadEndsTheInputAtOnce)
{
    EXPECT_EXIT(
        {
            waitingInput();
            catchEndingSignals();
            raise(SIGTERM);
            char token[8] = "";
            if (readAnswer(stdin, token, sizeof token)) {
                std::fputs("the read took an answer\n", stderr);
                std::_Exit(1);
            }
            endOnCaughtSignal();
            std::fputs("no signal was recorded\n", stderr);
            std::_Exit(1);
        },
        testing::KilledBySignal(SIGTERM), "^$");
}

// nohup and background jobs hand the program ignored signals; they must stay
// ignored rather than end it once it is left running unattended.
TEST(SignalsDeathTest, InheritedIgnoreStaysIgnored)
{
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            catchEndingSignals();
            raise(SIGHUP);
            if (caughtSignal.load() != 0) {
                std::fputs("the ignored SIGHUP was caught\n", stderr);
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

} // namespace
