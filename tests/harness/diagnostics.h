// What the harness tells a failing test, and the clock its timeouts run on.
#ifndef CHECKERCUBE_HARNESS_DIAGNOSTICS_H
#define CHECKERCUBE_HARNESS_DIAGNOSTICS_H

#include <string>

namespace harness {

// What the last failing harness call observed, for the test's failure message.
const std::string &lastError();
// Bytes with control characters escaped, for failure messages.
std::string printable(const std::string &bytes);
// A whole file, or "" if it cannot be read.
std::string readFile(const std::string &path);
// Monotonic milliseconds.
long long nowMs();
void sleepMs(int ms);

// Sets what lastError() says; for the harness's own files.
void setError(const std::string &what);

} // namespace harness

#endif
