// The pop-up menu as initInput builds it, in a real GLUT window on a private
// Xvfb: the link wraps glutCreateMenu, glutAddMenuEntry and glutAttachMenu,
// so that each call is written down on its way through to freeglut.
#include "console_text.h"
#include "glut_window.h"
#include "input.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// every wrapped call, in order, one line each: "name(arguments) on <menu>"
std::string calls;
int createdMenu = 0;

std::string menuName(int menu)
{
    if (menu == 0)
        return "no menu";
    return menu == createdMenu ? "the new menu" : "menu " + std::to_string(menu);
}

std::string buttonName(int button)
{
    switch (button) {
    case GLUT_LEFT_BUTTON:
        return "GLUT_LEFT_BUTTON";
    case GLUT_MIDDLE_BUTTON:
        return "GLUT_MIDDLE_BUTTON";
    case GLUT_RIGHT_BUTTON:
        return "GLUT_RIGHT_BUTTON";
    default:
        return std::to_string(button);
    }
}

} // namespace

// the names the linker gives the wrapped calls and the real ones
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
int __real_glutCreateMenu(void (*callback)(int));
void __real_glutAddMenuEntry(const char *label, int value);
void __real_glutAttachMenu(int button);

int __wrap_glutCreateMenu(void (*callback)(int))
{
    createdMenu = __real_glutCreateMenu(callback);
    calls += std::string("glutCreateMenu(") +
             (callback == onMenuChoice ? "onMenuChoice" : "another callback") + ")\n";
    return createdMenu;
}

void __wrap_glutAddMenuEntry(const char *label, int value)
{
    calls += "glutAddMenuEntry(\"" + std::string(label) + "\", " + std::to_string(value) + ") on " +
             menuName(glutGetMenu()) + "\n";
    __real_glutAddMenuEntry(label, value);
}

void __wrap_glutAttachMenu(int button)
{
    calls += "glutAttachMenu(" + buttonName(button) + ") on " + menuName(glutGetMenu()) +
             (glutGetWindow() != 0 ? " in the window" : " with no window") + "\n";
    __real_glutAttachMenu(button);
}
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

TEST(Menu, InitInputBuildsQuitAndFivePlaceholdersOnTheRightButton)
{
    openGlutWindow("menu_test", "menu test", 200, 200);
    initInput();
    // compared as lines, so that a failure shows the difference as a diff;
    // the entries' values count from 1, top to bottom
    std::string expected = "glutCreateMenu(onMenuChoice)\n";
    int value = 0;
    for (const char *label : expected::menuEntries)
        expected += "glutAddMenuEntry(\"" + std::string(label) + "\", " + std::to_string(++value) +
                    ") on the new menu\n";
    expected += "glutAttachMenu(GLUT_RIGHT_BUTTON) on the new menu in the window\n";
    EXPECT_EQ(calls, expected);
}

} // namespace
