// The pop-up menu as initInput builds it, in a real GLUT window on a private
// Xvfb: the link wraps glutCreateMenu, glutAddMenuEntry and glutAttachMenu,
// so that each call is written down on its way through to freeglut, and
// freeglut's own count of the entries is read back afterwards.
#include "glut_window.h"
#include "input.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// every wrapped call, in order, as "name(arguments) on <menu>"
std::vector<std::string> calls;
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
    calls.push_back(std::string("glutCreateMenu(") +
                    (callback == onMenuChoice ? "onMenuChoice" : "another callback") + ")");
    return createdMenu;
}

void __wrap_glutAddMenuEntry(const char *label, int value)
{
    calls.push_back("glutAddMenuEntry(\"" + std::string(label) + "\", " + std::to_string(value) +
                    ") on " + menuName(glutGetMenu()));
    __real_glutAddMenuEntry(label, value);
}

void __wrap_glutAttachMenu(int button)
{
    calls.push_back("glutAttachMenu(" + buttonName(button) + ") on " + menuName(glutGetMenu()) +
                    (glutGetWindow() != 0 ? " in the window" : " with no window"));
    __real_glutAttachMenu(button);
}
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// A GLUT window on the private server with the program's input hooked up.
class Menu : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        openGlutWindow("menu_test", "menu test", 200, 200);
        initInput();
    }
};

TEST_F(Menu, InitInputBuildsQuitAndFivePlaceholdersOnTheRightButton)
{
    const std::vector<std::string> expected = {
        "glutCreateMenu(onMenuChoice)",
        "glutAddMenuEntry(\"Quit\", 1) on the new menu",
        "glutAddMenuEntry(\"No Function\", 2) on the new menu",
        "glutAddMenuEntry(\"No Function\", 3) on the new menu",
        "glutAddMenuEntry(\"No Function\", 4) on the new menu",
        "glutAddMenuEntry(\"No Function\", 5) on the new menu",
        "glutAddMenuEntry(\"No Function\", 6) on the new menu",
        "glutAttachMenu(GLUT_RIGHT_BUTTON) on the new menu in the window",
    };
    for (std::size_t k = 0; k < std::max(expected.size(), calls.size()); k++) {
        const std::string want = k < expected.size() ? expected[k] : "no more calls";
        const std::string seen = k < calls.size() ? calls[k] : "no more calls";
        if (seen != want)
            ADD_FAILURE() << "menu call " << k + 1 << ": expected " << want << " observed " << seen;
    }
}

// what freeglut itself holds, however the entries reached it
TEST_F(Menu, FreeglutHoldsSixEntriesInTheMenu)
{
    ASSERT_NE(createdMenu, 0) << "expected a menu created, observed none";
    glutSetMenu(createdMenu);
    const int items = glutGet(GLUT_MENU_NUM_ITEMS);
    EXPECT_EQ(items, 6) << "expected 6 entries observed " << items;
}

} // namespace
