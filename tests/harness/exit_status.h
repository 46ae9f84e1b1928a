// GoogleTest's wait-status predicates, ExitedWithCode and KilledBySignal,
// with failure messages that say what was expected and what was observed:
//
//     EXPECT_TRUE(harness::exitedWith(app.status, 0)) << "after Quit";
#ifndef CHECKERCUBE_EXIT_STATUS_H
#define CHECKERCUBE_EXIT_STATUS_H

#include "processes.h"

#include <gtest/gtest.h>

namespace harness {

inline testing::AssertionResult exitedWith(int status, int code)
{
    if (testing::ExitedWithCode(code)(status))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected exit " << code << ", observed " << describeStatus(status);
}

inline testing::AssertionResult killedBy(int status, int sig)
{
    if (testing::KilledBySignal(sig)(status))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected death by " << signalName(sig) << ", observed " << describeStatus(status);
}

} // namespace harness

#endif
