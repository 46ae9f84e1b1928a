// Frame clock: an LD_PRELOAD library for the benchmark. It counts buffer swaps
// and timestamps the first, the last and the one that ends the warm-up,
// keeping one fixed-size text record in the file that BENCH_RECORD names,
// rewritten in place so that a run ended by a signal still leaves its latest
// numbers behind.
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// swaps before this one carry start-up costs (shader compilation, first
// uploads); the frame rate is taken from here on
const std::uint64_t warmSwaps = 10;
const std::uint64_t flushIntervalNs = 50000000;

enum Field : unsigned char {
    fieldSwaps,
    fieldWarmSwaps,
    fieldFirstSwap,
    fieldWarm,
    fieldLast,
    fieldCount
};

// keys ending in _ns are CLOCK_MONOTONIC readings, comparable across processes
const char *const fieldNames[fieldCount] = {
    "swaps", "warm_swaps", "first_swap_ns", "warm_ns", "last_ns",
};

std::uint64_t fields[fieldCount];
int recordFd = -1;
std::uint64_t lastFlush;

std::uint64_t now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

// "name value\n" lines with zero-padded values: every rewrite has the same
// length, so a reader never sees a tail left from an earlier one
void flushRecord()
{
    if (recordFd < 0)
        return;
    char buf[fieldCount * 48];
    char *p = buf;
    for (int f = 0; f < fieldCount; f++) {
        for (const char *n = fieldNames[f]; *n; n++)
            *p++ = *n;
        *p++ = ' ';
        std::uint64_t v = fields[f];
        for (int d = 19; d >= 0; d--) {
            p[d] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        p += 20;
        *p++ = '\n';
    }
    ssize_t ignored = pwrite(recordFd, buf, static_cast<std::size_t>(p - buf), 0);
    (void)ignored;
}

template <typename Fn> Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void openRecord()
{
    fields[fieldWarmSwaps] = warmSwaps;
    if (const char *path = std::getenv("BENCH_RECORD"))
        recordFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

__attribute__((destructor)) void closeRecord()
{
    flushRecord();
}

} // namespace

extern "C" {

void glXSwapBuffers(Display *dpy, GLXDrawable drawable)
{
    static auto real = next<void (*)(Display *, GLXDrawable)>("glXSwapBuffers");
    real(dpy, drawable);
    const std::uint64_t t = now();

    const std::uint64_t n = ++fields[fieldSwaps];
    fields[fieldLast] = t;
    if (n == 1)
        fields[fieldFirstSwap] = t;
    if (n == warmSwaps)
        fields[fieldWarm] = t;
    if (n == 1 || n == warmSwaps || t - lastFlush >= flushIntervalNs) {
        lastFlush = t;
        flushRecord();
    }
}
}
