// Answer conversion and the token reader, over in-memory streams.
#include "console_text.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// The three answers, in question order, and everything the questions wrote to the output stream.
struct Dialogue {
    int values[3];
    std::string written;
    long position; // where the input stands after the third answer
};

// The test cannot go on without its streams.
[[noreturn]] void noStream(const char *what)
{
    // perror reports errno, and abort ends the whole test program instead of letting it go on with
    // a null stream.
    std::perror(what);
    std::abort();
}

// A stream that reads text from its start.
std::FILE *streamOf(const std::string &text)
{
    // A real FILE with a position is needed, and writing leaves that position at the end, so it is
    // rewound to byte 0 before reads.
    std::FILE *f = std::tmpfile();
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
        std::fseek(f, 0, SEEK_SET) != 0)
        noStream("no temporary file for the input");
    return f;
}

// Runs the three questions the way the program does, over the given input.
Dialogue runDialogue(const std::string &input)
{
    std::FILE *in = streamOf(input);
    char *outText = nullptr;
    std::size_t outSize = 0;
    // The output buffer and its size are filled in only once the stream is closed, which is why
    // the stream is closed before they are read.
    std::FILE *out = open_memstream(&outText, &outSize);
    if (!out)
        noStream("no memory stream for the output");

    Dialogue d{};
    // The one token buffer is shared by all three questions, so when the input ends early a later
    // answer repeats the last token read.
    char token[64] = "";
    for (int i = 0; i < 3; i++)
        d.values[i] = askAnswer(expected::prompts[i].c_str(), in, out, token, sizeof token);
    // Taken before the input is closed, to show how far the three reads consumed.
    d.position = std::ftell(in);

    std::fclose(out);
    d.written.assign(outText, outSize);
    // The buffer from open_memstream is allocated with malloc, so it is released with free.
    free(outText);
    std::fclose(in);
    return d;
}

struct ConversionCase {
    const char *token;
    int value;
};

void PrintTo(const ConversionCase &c, std::ostream *os)
{
    *os << "token \"" << c.token << "\"";
}

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, LeadingSignAndDigits)
{
    // A leading sign and then digits are converted and anything after them is ignored; without
    // digits the value is 0.
    EXPECT_EQ(answerToInt(GetParam().token), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Tokens, Conversion,
                         testing::Values(ConversionCase{"120", 120}, ConversionCase{"+7", 7},
                                         ConversionCase{"-15", -15}, ConversionCase{"42abc", 42},
                                         ConversionCase{"abc", 0}, ConversionCase{"-", 0},
                                         ConversionCase{"+", 0}, ConversionCase{"", 0},
                                         ConversionCase{"--5", 0}, ConversionCase{"+-5", 0},
                                         ConversionCase{"0", 0}, ConversionCase{"-0", 0},
                                         ConversionCase{"007", 7}, ConversionCase{"1e3", 1},
                                         ConversionCase{"12.9", 12}, ConversionCase{"700", 700}));

// Values past the int range are clamped: "-2147483648" is exactly INT_MIN, while "-2147483649" and
// longer digit runs clamp to INT_MIN or INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Overflow, Conversion,
    testing::Values(ConversionCase{"2147483647", INT_MAX}, ConversionCase{"2147483648", INT_MAX},
                    ConversionCase{"+2147483648", INT_MAX}, ConversionCase{"-2147483647", -INT_MAX},
                    ConversionCase{"-2147483648", INT_MIN}, ConversionCase{"-2147483649", INT_MIN},
                    ConversionCase{"99999999999999999999", INT_MAX},
                    ConversionCase{"-99999999999999999999", INT_MIN},
                    ConversionCase{"4294967296", INT_MAX}, ConversionCase{"4294967395x", INT_MAX}));

// A token of every byte value but whitespace, NUL and bytes above 127
// among them, over and over; it starts with no sign or digit, so it is 0.
std::string everyByteToken()
{
    std::string token;
    for (int round = 0; round < 256; round++)
        for (int byte = 0x9b; byte < 0x9b + 256; byte++) {
            const char c = static_cast<char>(byte & 0xff);
            if (!std::isspace(static_cast<unsigned char>(c)))
                token += c;
        }
    return token;
}

struct DialogueCase {
    const char *name;
    std::string input;
    int x, y, size;
};

void PrintTo(const DialogueCase &c, std::ostream *os)
{
    *os << c.name;
}

class Answers : public testing::TestWithParam<DialogueCase> {};

TEST_P(Answers, AllThreePromptsAreWrittenAndAnswered)
{
    const DialogueCase &c = GetParam();
    const Dialogue d = runDialogue(c.input);
    EXPECT_EQ(d.values[0], c.x);
    EXPECT_EQ(d.values[1], c.y);
    EXPECT_EQ(d.values[2], c.size);
    // Every prompt is written even when the input runs out before its answer.
    EXPECT_EQ(d.written, expected::allPrompts);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Answers,
    testing::Values(
        DialogueCase{"OnePerLine", "50\n60\n300\n", 50, 60, 300},
        DialogueCase{"AllOnOneLine", "50 60 300\n", 50, 60, 300},
        DialogueCase{"BlankLinesSkipped", "\n\n  50\n\n\t60\r\n\n300\n", 50, 60, 300},
        DialogueCase{"Garbage", "abc -15 42abc\n", 0, -15, 42},
        DialogueCase{"UncheckedRanges", "700 -3 0\n", 700, -3, 0},
        DialogueCase{"EndBeforeFirst", "", 0, 0, 0}, DialogueCase{"OnlyBlanks", "\n \n\t", 0, 0, 0},
        DialogueCase{"EndBeforeSecond", "50\n", 50, 50, 50},
        DialogueCase{"EndBeforeThird", "50 60", 50, 60, 60},
        DialogueCase{"EndAfterGarbage", "x12", 0, 0, 0},
        DialogueCase{"LongTokenTailNotAnAnswer", std::string(1 << 20, '7') + " 60 300\n", INT_MAX,
                     60, 300},
        DialogueCase{"LongGarbageToken", std::string(1 << 20, 'a') + "\n60\n300\n", 0, 60, 300},
        DialogueCase{"LongZeroPaddedToken", "-" + std::string(1 << 20, '0') + "15 60 300", -15, 60,
                     300},
        DialogueCase{"LongLastToken", "1 2 " + std::string(1 << 20, '5'), 1, 2, INT_MAX},
        // NUL is no whitespace: it ends the digits, and alone it is a token
        DialogueCase{"NulBytes",
                     std::string("12\0"
                                 "99 \0\0 160\n",
                                 13),
                     12, 0, 160},
        DialogueCase{"EveryByteToken", everyByteToken() + " 40 170\n", 0, 40, 170}),
    [](const testing::TestParamInfo<DialogueCase> &info) { return info.param.name; });

TEST(Reader, LeavesTheTerminatorAndTheRestOfTheLineInTheStream)
{
    const Dialogue d = runDialogue("1 2 3 rest\n");
    // After "1 2 3" five bytes are read: the reader stops right after the '3' and leaves the space
    // that ends it.
    EXPECT_EQ(d.position, 5);
}

TEST(Reader, KeepsThePreviousTokenAtEndOfInput)
{
    std::FILE *in = streamOf("");
    char token[8] = "42";
    // At end of input the reader reports no answer and leaves the buffer's old contents alone.
    EXPECT_FALSE(readAnswer(in, token, sizeof token));
    EXPECT_STREQ(token, "42");
    std::fclose(in);
}

TEST(Reader, NeverWritesPastItsStorage)
{
    std::FILE *in = streamOf("123456789 next");
    char storage[8];
    std::memset(storage, '#', sizeof storage);
    // A storage size of 4 holds three digits and the NUL; the rest of the token is consumed up to
    // the space, and bytes past the size stay untouched.
    ASSERT_TRUE(readAnswer(in, storage, 4));
    EXPECT_STREQ(storage, "123");
    EXPECT_EQ(std::string(storage + 4, 4), "####");
    EXPECT_EQ(std::getc(in), ' ');
    std::fclose(in);
}

} // namespace
