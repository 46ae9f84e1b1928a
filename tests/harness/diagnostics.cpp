// What the harness tells a failing test: the last thing it observed, bytes
// made printable, and the clock its timeouts run on.
#include "diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace harness {

// The one place lastError() reads from; each failing call overwrites it, so only the most recent
// failure is kept for the message.
static std::string errorText;

const std::string &lastError()
{
    return errorText;
}

void setError(const std::string &what)
{
    errorText = what;
}

long long nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and nanoseconds are folded into whole milliseconds; the monotonic clock does not
    // jump when the wall clock is set, so deadlines of the form nowMs() + timeout stay valid.
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep writes the unslept remainder back into ts, so after a signal it resumes with only
    // the time left.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string printable(const std::string &bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 32 || c >= 127) {
            // Other control bytes and bytes from 127 up become two hex digits, e.g. byte 7 is
            // shown as \x07.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace harness
