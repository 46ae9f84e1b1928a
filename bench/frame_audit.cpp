// Frame audit: an LD_PRELOAD library that counts, over a window of frames
// after warm-up, every heap allocation in the process, each under the call in
// the executable inside which it happened, and every allocation or wasteful
// call (GL state queries, pipeline stalls, texture uploads, console output)
// made directly from the executable's own code. The counts go to the file
// that BENCH_RECORD names once the window closes.
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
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
    const char *path = std::getenv("BENCH_RECORD");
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

// console output from the executable; the libraries' own stays uncounted
static int countedPrintf(const void *caller, const char *format, va_list args)
{
    noteCall(caller, "printf");
    return std::vprintf(format, args);
}

int printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = countedPrintf(CALLER, format, args);
    va_end(args);
    return n;
}

// what printf becomes in a build with _FORTIFY_SOURCE; the name is glibc's
int __printf_chk(int, const char *format, ...) // NOLINT(bugprone-reserved-identifier)
{
    va_list args;
    va_start(args, format);
    const int n = countedPrintf(CALLER, format, args);
    va_end(args);
    return n;
}

int fprintf(FILE *f, const char *format, ...)
{
    noteCall(CALLER, "fprintf");
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(f, format, args);
    va_end(args);
    return n;
}

int puts(const char *s)
{
    static auto real = next<int (*)(const char *)>("puts");
    noteCall(CALLER, "puts");
    return real(s);
}

int fputs(const char *s, FILE *f)
{
    static auto real = next<int (*)(const char *, FILE *)>("fputs");
    noteCall(CALLER, "fputs");
    return real(s, f);
}

std::size_t fwrite(const void *p, std::size_t size, std::size_t n, FILE *f)
{
    static auto real =
        next<std::size_t (*)(const void *, std::size_t, std::size_t, FILE *)>("fwrite");
    noteCall(CALLER, "fwrite");
    return real(p, size, n, f);
}

// glibc's headers define putchar inline in optimised builds, so this one is
// defined under another name and exported as putchar
int auditedPutchar(int c) __asm__("putchar");
int auditedPutchar(int c)
{
    static auto real = next<int (*)(int)>("putchar");
    noteCall(CALLER, "putchar");
    return real(c);
}

int fflush(FILE *f)
{
    static auto real = next<int (*)(FILE *)>("fflush");
    noteCall(CALLER, "fflush");
    return real(f);
}

ssize_t write(int fd, const void *p, std::size_t n)
{
    static auto real = next<ssize_t (*)(int, const void *, std::size_t)>("write");
    noteCall(CALLER, "write");
    return real(fd, p, n);
}

// GL calls that a frame of this program has no use for; params is a
// parenthesised parameter list, which more parentheses would break
// NOLINTBEGIN(bugprone-macro-parentheses)
#define AUDIT_GL(ret, name, params, args)                                                          \
    ret name params                                                                                \
    {                                                                                              \
        static auto real = next<ret(*) params>(#name);                                             \
        noteCall(CALLER, #name);                                                                   \
        return real args;                                                                          \
    }
// NOLINTEND(bugprone-macro-parentheses)

AUDIT_GL(GLenum, glGetError, (), ())
AUDIT_GL(void, glGetBooleanv, (GLenum p, GLboolean *v), (p, v))
AUDIT_GL(void, glGetIntegerv, (GLenum p, GLint *v), (p, v))
AUDIT_GL(void, glGetFloatv, (GLenum p, GLfloat *v), (p, v))
AUDIT_GL(void, glGetDoublev, (GLenum p, GLdouble *v), (p, v))
AUDIT_GL(const GLubyte *, glGetString, (GLenum p), (p))
AUDIT_GL(GLboolean, glIsEnabled, (GLenum p), (p))
AUDIT_GL(void, glGetTexEnvfv, (GLenum t, GLenum p, GLfloat *v), (t, p, v))
AUDIT_GL(void, glGetTexParameteriv, (GLenum t, GLenum p, GLint *v), (t, p, v))
AUDIT_GL(void, glFinish, (), ())
AUDIT_GL(void, glFlush, (), ())
AUDIT_GL(void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void *p),
         (x, y, w, h, f, t, p))
AUDIT_GL(void, glGenTextures, (GLsizei n, GLuint *v), (n, v))
AUDIT_GL(void, glDeleteTextures, (GLsizei n, const GLuint *v), (n, v))
AUDIT_GL(void, glTexImage2D,
         (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum y,
          const void *p),
         (t, l, i, w, h, b, f, y, p))
AUDIT_GL(void, glTexSubImage2D,
         (GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum y2,
          const void *p),
         (t, l, x, y, w, h, f, y2, p))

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
