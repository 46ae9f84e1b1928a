// Prints one of the expected console texts, for the shell tests:
//
//     expected_text prompts        the three prompts, without a line break
//     expected_text click X Y      the report line of a left press at (X, Y)
#include "console_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    std::string text;
    if (what == "prompts" && argc == 2)
        text = expected::allPrompts;
    else if (what == "click" && argc == 4)
        text = expected::clickReport(std::atoi(argv[2]), std::atoi(argv[3]));
    else {
        std::fprintf(stderr, "usage: expected_text prompts | click X Y\n");
        return 2;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
