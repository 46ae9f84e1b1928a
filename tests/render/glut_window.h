// The GLUT window that a test of the scene or input code draws in, on the
// harness's private Xvfb.
#ifndef CHECKERCUBE_GLUT_WINDOW_H
#define CHECKERCUBE_GLUT_WINDOW_H

// Starts GLUT as program argv0 on the harness's server (started if need be)
// and opens a w x h window with an RGB, double-buffered visual with a depth
// buffer, as the program's own; it becomes GLUT's current window. A negative
// position leaves the placing to the window system, as GLUT does unasked.
// Once per process: GLUT cannot be started twice.
void openGlutWindow(const char *argv0, const char *title, int w, int h, int x = -1, int y = -1);

#endif
