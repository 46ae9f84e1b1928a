// The tests' GLUT window; see glut_window.h.
#include "glut_window.h"

#include "harness.h"

#include <GL/freeglut.h>

#include <string>

void openGlutWindow(const char *argv0, const char *title, int w, int h, int x, int y)
{
    // glutInit takes the options it knows out of argv, so it gets writable
    // copies, and ones that outlive the call
    static std::string name = argv0;
    static std::string display = harness::displayName();
    static char option[] = "-display";
    static char *argv[] = {name.data(), option, display.data(), nullptr};
    int argc = 3;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(w, h);
    glutInitWindowPosition(x, y);
    glutCreateWindow(title);
}
