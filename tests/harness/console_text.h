// The program's console texts and window title as the tests expect them: the
// one copy in the test tree. Never take these from the program's own sources,
// or a changed text would pass.
#ifndef CHECKERCUBE_CONSOLE_TEXT_H
#define CHECKERCUBE_CONSOLE_TEXT_H

#include <string>

namespace expected {

const char *const windowTitle = "Checker Cube";

const std::string askX = "Please enter the x-position(1-500 max): ";
const std::string askY = "Please enter the y-position(1-200 max): ";
const std::string askSize = "Please enter window size(100-500): ";
// the prompts in the order they are asked
const std::string prompts[3] = {askX, askY, askSize};
// the three prompts as the console shows them when all three are answered
const std::string allPrompts = askX + askY + askSize;

// the report line of a left press at window pixel (x, y)
inline std::string clickReport(int x, int y)
{
    return "Mouse Click! " + std::to_string(x) + "," + std::to_string(y) + "\n";
}

} // namespace expected

#endif
