// The test harness: one library that every C++ test and tool links, one file
// per topic, each read on its own:
//
//     diagnostics.h  lastError(), printable bytes, the clock
//     processes.h    child processes with each standard stream chosen apart
//     xserver.h      the private Xvfb, one shared per test process
//     windows.h      top-level windows and pop-ups, pointer input through XTest
//     images.h       captures, and the one pixel probe
//     program.h      this program: its start-up, its menu, Quit
//     exit_status.h  GoogleTest checks of a child's wait status
//
// Typical use:
//
//     Display *dpy = harness::display();            // starts Xvfb on first use
//     harness::Child app;
//     const Window w = harness::startProgram(dpy, app, {}); // "50 60 300\n"
//     ASSERT_NE(w, 0u) << harness::lastError();
//     harness::click(dpy, w, 10, 20, harness::leftButton);
//     EXPECT_TRUE(harness::readUntil(app, expected::clickReport(10, 20), 5000));
//     EXPECT_TRUE(harness::quitProgram(dpy, app, w, 5000)) << harness::lastError();
//
// Every wait takes a timeout in milliseconds and gives up after it; the
// functions that can fail say what they observed in harness::lastError().
// The Xvfb and every spawned child get a signal when the test process dies,
// however it dies, so nothing outlives a failed or crashed test.
#ifndef CHECKERCUBE_HARNESS_H
#define CHECKERCUBE_HARNESS_H

#include "diagnostics.h"
#include "exit_status.h"
#include "images.h"
#include "processes.h"
#include "program.h"
#include "windows.h"
#include "xserver.h"

#endif
