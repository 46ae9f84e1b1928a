// One benchmark run: starts a program on a pseudo-terminal with an LD_PRELOAD
// recorder, answers its three start-up prompts as a user would, lets it run,
// ends it with SIGTERM some seconds after its first frame and prints one line of key=value results:
// peak RSS, how it ended, and the recorder's fields, timestamps given in milliseconds after the
// third answer was written.
//
// usage: bench_run [--preload LIB] [--record FILE] [--answers "X Y SIZE"]
//                  [--seconds S] [--timeout S] -- PROGRAM [ARGS...]
//
// The run lasts --seconds from the moment the record first appears (the
// first frame); --timeout bounds the whole run from the third answer.
#include "harness.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// the recorder's timestamps are CLOCK_MONOTONIC nanoseconds
long long monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: bench_run [--preload LIB] [--record FILE] [--answers \"X Y SIZE\"]"
                         " [--seconds S] [--timeout S] -- PROGRAM [ARGS...]\n");
    std::exit(2);
}

std::map<std::string, std::string> readRecord(const std::string &path)
{
    std::map<std::string, std::string> fields;
    std::ifstream in(path);
    std::string key, value;
    while (in >> key >> value)
        fields[key] = value;
    return fields;
}

std::string endedHow(const harness::Child &c)
{
    if (!c.reaped)
        return "unknown";
    if (WIFSIGNALED(c.status))
        return "signal:" + std::to_string(WTERMSIG(c.status));
    return "exit:" + std::to_string(WEXITSTATUS(c.status));
}

} // namespace

int main(int argc, char **argv)
{
    std::string preload, record, answerLine = "10 10 300";
    double seconds = 3, timeout = 60;
    int i = 1;
    for (; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--")
            break;
        if (i + 1 >= argc)
            usage();
        if (a == "--preload")
            preload = argv[++i];
        else if (a == "--record")
            record = argv[++i];
        else if (a == "--answers")
            answerLine = argv[++i];
        else if (a == "--seconds")
            seconds = std::atof(argv[++i]);
        else if (a == "--timeout")
            timeout = std::atof(argv[++i]);
        else
            usage();
    }
    if (i + 1 >= argc)
        usage();
    std::vector<std::string> answers;
    std::istringstream words(answerLine);
    for (std::string w; words >> w;)
        answers.push_back(w + "\n");
    if (answers.size() != 3)
        usage();
    if (!record.empty())
        unlink(record.c_str());

    harness::Spawn how;
    // a terminal, so that each prompt arrives as it is written
    how.in = how.out = {harness::Io::pty};
    // the program's own complaints reach whoever runs this
    how.err = {harness::Io::inherit};
    how.inheritDisplay = true;
    if (!preload.empty())
        how.env.push_back("LD_PRELOAD=" + preload);
    if (!record.empty())
        how.env.push_back("BENCH_RECORD=" + record);
    harness::Child c;
    if (!harness::spawn(c, std::vector<std::string>(argv + i + 1, argv + argc), how)) {
        std::fprintf(stderr, "bench_run: %s\n", harness::lastError().c_str());
        return 1;
    }

    // answer each prompt once it has appeared, as someone at the console
    // would; each prompt ends in ": "
    long long t0 = 0;
    const long long promptDeadline = harness::nowMs() + 30000;
    std::size_t from = 0;
    for (std::size_t answered = 0; answered < answers.size(); answered++) {
        const long long left = promptDeadline - harness::nowMs();
        if (!harness::readUntil(c, ": ", static_cast<int>(left > 0 ? left : 0), from)) {
            // it may be on its way out
            harness::waitExit(c, 1000);
            std::printf("end=%s error=prompt_%zu_not_seen\n", endedHow(c).c_str(), answered + 1);
            harness::stop(c);
            return 1;
        }
        from = c.seen.find(": ", from) + 2;
        // the moment the last answer is typed, as the user would see it
        if (answered + 1 == answers.size())
            t0 = monotonicNs();
        if (!harness::writeText(c, answers[answered], 5000)) {
            std::fprintf(stderr, "bench_run: write answer: %s\n", harness::lastError().c_str());
            harness::stop(c);
            return 1;
        }
    }

    const long long timeoutAt = t0 / 1000000 + static_cast<long long>(timeout * 1000);
    long long endAt = timeoutAt;
    bool started = false;
    while (harness::running(c) && harness::nowMs() < endAt) {
        harness::readFor(c, 20);
        if (!started && !readRecord(record).empty()) {
            started = true;
            const long long runMs = static_cast<long long>(seconds * 1000);
            if (harness::nowMs() + runMs < timeoutAt)
                endAt = harness::nowMs() + runMs;
        }
    }
    const bool early = c.reaped;
    harness::terminate(c, 5000);

    std::printf("end=%s rss_kb=%ld", early ? ("early_" + endedHow(c)).c_str() : endedHow(c).c_str(),
                c.usage.ru_maxrss);
    const auto fields = readRecord(record);
    for (const auto &[key, value] : fields) {
        const std::size_t k = key.size();
        if (k > 3 && key.compare(k - 3, 3, "_ns") == 0) {
            const long long v = std::atoll(value.c_str());
            if (v == 0)
                std::printf(" %s_ms=-", key.substr(0, k - 3).c_str());
            else
                std::printf(" %s_ms=%.3f", key.substr(0, k - 3).c_str(),
                            static_cast<double>(v - t0) * 1e-6);
        } else {
            std::printf(" %s=%s", key.c_str(), value.c_str());
        }
    }
    if (fields.count("swaps") && fields.count("warm_swaps")) {
        const long long n = std::atoll(fields.at("swaps").c_str());
        const long long w = std::atoll(fields.at("warm_swaps").c_str());
        const long long tw = std::atoll(fields.at("warm_ns").c_str());
        const long long tl = std::atoll(fields.at("last_ns").c_str());
        if (n > w && tl > tw)
            std::printf(" fps=%.2f",
                        static_cast<double>(n - w) / (static_cast<double>(tl - tw) * 1e-9));
        else
            std::printf(" fps=-");
    }
    std::printf("\n");
    return early || fields.empty() ? 1 : 0;
}
