// Prints the expected console text of the dialogue, for the shell tests:
//
//     expected_text prompts        the three prompts, without a line break
#include "console_text.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2 || std::string(argv[1]) != "prompts") {
        std::fprintf(stderr, "usage: expected_text prompts\n");
        return 2;
    }
    const std::string &text = expected::allPrompts;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
