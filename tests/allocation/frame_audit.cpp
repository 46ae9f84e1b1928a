// Frame audit: an LD_PRELOAD library that counts, over a window of frames
// after warm-up, every heap allocation in the process: those made by the
// executable's own code, those made inside each of its calls into a library
// (under the return address of that call), and those made with no frame of
// the executable on the stack. It also counts three GL queries made from the
// executable's own code, which apitrace's dump of a trace leaves out unless it
// is verbose: glGetError, glGetString and glIsEnabled. The counts go to the
// file that FRAME_AUDIT_RECORD names once the window closes.
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// glibc's own allocator entry points, under the names glibc gives them
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void *__libc_valloc(std::size_t);
void *__libc_pvalloc(std::size_t);
void __libc_free(void *);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// lazy set-up inside the libraries (glyph caches, shader variants) settles
// within the first frames; the window starts well after it
const unsigned long firstSwap = 100;
const unsigned long windowSwaps = 1000;

std::atomic<bool> inWindow{false};
std::atomic<unsigned long> allocsTotal{0};
std::atomic<unsigned long> allocsOwn{0};
std::atomic<unsigned long> callsOwn{0};
unsigned long swaps;
std::uintptr_t textBegin, textEnd, loadBase;

// allocations by the innermost return address on the stack that lies in the
// executable: which of the program's own calls the library allocated inside
struct Site {
    std::uintptr_t offset;
    std::atomic<unsigned long> count;
};
const int maxSites = 64;
Site sites[maxSites];
std::atomic<int> siteCount{0};
std::atomic_flag siteLock = ATOMIC_FLAG_INIT;
std::atomic<unsigned long> allocsNoSite{0};
__attribute__((tls_model("initial-exec"))) thread_local bool tracing = false;
// the first own offender, so that a failure names its culprit, how much it
// allocated and where in the executable it was called from
std::atomic<const char *> firstOwn{nullptr};
std::size_t firstOwnBytes;
std::uintptr_t firstOwnSite;

int findText(dl_phdr_info *info, std::size_t, void *)
{
    // the first object listed is the executable itself
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            loadBase = info->dlpi_addr;
            textBegin = info->dlpi_addr + ph.p_vaddr;
            textEnd = textBegin + ph.p_memsz;
        }
    }
    return 1;
}

__attribute__((constructor)) void locateText()
{
    dl_iterate_phdr(findText, nullptr);
    // the first backtrace loads the unwinder, which allocates
    void *frames[4];
    backtrace(frames, 4);
}

bool fromExecutable(const void *caller)
{
    const auto a = reinterpret_cast<std::uintptr_t>(caller);
    return a >= textBegin && a < textEnd;
}

void noteSite()
{
    if (tracing)
        return;
    tracing = true;
    void *frames[64];
    const int n = backtrace(frames, 64);
    std::uintptr_t offset = 0;
    for (int i = 1; i < n && offset == 0; i++)
        if (fromExecutable(frames[i]))
            offset = reinterpret_cast<std::uintptr_t>(frames[i]) - loadBase;
    tracing = false;
    if (offset == 0) {
        allocsNoSite.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    while (siteLock.test_and_set(std::memory_order_acquire)) {
    }
    int i = 0;
    const int used = siteCount.load(std::memory_order_relaxed);
    while (i < used && sites[i].offset != offset)
        i++;
    if (i == used && used < maxSites) {
        sites[i].offset = offset;
        siteCount.store(used + 1, std::memory_order_relaxed);
    }
    siteLock.clear(std::memory_order_release);
    if (i < maxSites)
        sites[i].count.fetch_add(1, std::memory_order_relaxed);
}

void noteFirstOwn(const void *caller, const char *name, std::size_t bytes)
{
    const char *none = nullptr;
    if (firstOwn.compare_exchange_strong(none, name)) {
        firstOwnBytes = bytes;
        firstOwnSite = reinterpret_cast<std::uintptr_t>(caller) - loadBase;
    }
}

void noteAlloc(const void *caller, const char *name, std::size_t bytes)
{
    if (!inWindow.load(std::memory_order_relaxed))
        return;
    allocsTotal.fetch_add(1, std::memory_order_relaxed);
    // the executable's own allocation is its own fault, not a library's
    // allocation inside one of its calls
    if (fromExecutable(caller)) {
        allocsOwn.fetch_add(1, std::memory_order_relaxed);
        noteFirstOwn(caller, name, bytes);
    } else {
        noteSite();
    }
}

void noteCall(const void *caller, const char *name)
{
    if (inWindow.load(std::memory_order_relaxed) && fromExecutable(caller)) {
        callsOwn.fetch_add(1, std::memory_order_relaxed);
        noteFirstOwn(caller, name, 0);
    }
}

void writeRecord()
{
    const char *path = std::getenv("FRAME_AUDIT_RECORD");
    if (!path)
        return;
    static char buf[8192];
    const char *culprit = firstOwn.load();
    // one token per value: the reader splits at white space
    int len = std::snprintf(buf, sizeof buf,
                            "warm_swaps %lu\nframes %lu\nallocs_total %lu\nallocs_own %lu\n"
                            "calls_own %lu\nfirst_own %s\nfirst_own_bytes %zu\n"
                            "first_own_site %lx\nallocs_outside %lu\n",
                            firstSwap, windowSwaps, allocsTotal.load(), allocsOwn.load(),
                            callsOwn.load(), culprit ? culprit : "-", firstOwnBytes,
                            static_cast<unsigned long>(firstOwnSite), allocsNoSite.load());
    for (int i = 0; i < siteCount.load(); i++)
        len +=
            std::snprintf(buf + len, sizeof buf - static_cast<std::size_t>(len), "site_%lx %lu\n",
                          static_cast<unsigned long>(sites[i].offset), sites[i].count.load());
    len += std::snprintf(buf + len, sizeof buf - static_cast<std::size_t>(len), "complete 1\n");
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, buf, static_cast<std::size_t>(len));
    (void)ignored;
    close(fd);
}

template <typename Fn> Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

#define CALLER __builtin_return_address(0)

} // namespace

// glibc declares the functions below with reserved parameter names, which
// these definitions must not copy
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

void *malloc(std::size_t n)
{
    noteAlloc(CALLER, "malloc", n);
    return __libc_malloc(n);
}

void *calloc(std::size_t count, std::size_t n)
{
    noteAlloc(CALLER, "calloc", count * n);
    return __libc_calloc(count, n);
}

void *realloc(void *p, std::size_t n)
{
    noteAlloc(CALLER, "realloc", n);
    return __libc_realloc(p, n);
}

void *memalign(std::size_t align, std::size_t n)
{
    noteAlloc(CALLER, "memalign", n);
    return __libc_memalign(align, n);
}

void *aligned_alloc(std::size_t align, std::size_t n)
{
    noteAlloc(CALLER, "aligned_alloc", n);
    return __libc_memalign(align, n);
}

int posix_memalign(void **out, std::size_t align, std::size_t n)
{
    noteAlloc(CALLER, "posix_memalign", n);
    if (align < sizeof(void *) || (align & (align - 1)) != 0)
        return EINVAL;
    void *p = __libc_memalign(align, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(std::size_t n)
{
    noteAlloc(CALLER, "valloc", n);
    return __libc_valloc(n);
}

void *pvalloc(std::size_t n)
{
    noteAlloc(CALLER, "pvalloc", n);
    return __libc_pvalloc(n);
}

void free(void *p)
{
    __libc_free(p);
}

char *strdup(const char *s)
{
    const std::size_t n = std::strlen(s) + 1;
    noteAlloc(CALLER, "strdup", n);
    auto *p = static_cast<char *>(__libc_malloc(n));
    if (p)
        std::memcpy(p, s, n);
    return p;
}

// GL queries that a frame of this program has no use for
GLenum glGetError()
{
    static auto real = next<GLenum (*)()>("glGetError");
    noteCall(CALLER, "glGetError");
    return real();
}

const GLubyte *glGetString(GLenum name)
{
    static auto real = next<const GLubyte *(*)(GLenum)>("glGetString");
    noteCall(CALLER, "glGetString");
    return real(name);
}

GLboolean glIsEnabled(GLenum cap)
{
    static auto real = next<GLboolean (*)(GLenum)>("glIsEnabled");
    noteCall(CALLER, "glIsEnabled");
    return real(cap);
}

void glXSwapBuffers(Display *dpy, GLXDrawable drawable)
{
    static auto real = next<void (*)(Display *, GLXDrawable)>("glXSwapBuffers");
    real(dpy, drawable);
    const unsigned long n = ++swaps;
    if (n == firstSwap)
        inWindow.store(true);
    if (n == firstSwap + windowSwaps) {
        inWindow.store(false);
        writeRecord();
    }
}
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

// operator new from the executable lands here before it reaches malloc
void *operator new(std::size_t n)
{
    noteAlloc(CALLER, "new", n);
    if (void *p = __libc_malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t n)
{
    noteAlloc(CALLER, "new[]", n);
    if (void *p = __libc_malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    noteAlloc(CALLER, "new", n);
    return __libc_malloc(n ? n : 1);
}

void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    noteAlloc(CALLER, "new[]", n);
    return __libc_malloc(n ? n : 1);
}

void operator delete(void *p) noexcept
{
    __libc_free(p);
}

void operator delete[](void *p) noexcept
{
    __libc_free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    __libc_free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    __libc_free(p);
}
