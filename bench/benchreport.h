#pragma once
// What every benchmark shares (the C++ side of bench/benchlib.py): min/median/max, and
// targets that end in met or MISSED, each also a row of $KESTRIX_BENCH_TABLE's file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace Bench {

// This process's cpu time, in ms.
inline double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A field of /proc/self/status in KiB (VmHWM:, VmRSS:), or -1.
inline long statusKiB(const char *field)
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kib = std::atol(line + std::strlen(field));
    std::fclose(status);
    return kib;
}

// From here on VmHWM is the peak since now.
inline void resetPeak()
{
    if (std::FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string spread(std::vector<double> v, const char *unit = "ms")
{
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    const bool big = std::max(-v.front(), v.back()) >= 10;
    char text[128];
    std::snprintf(text, sizeof text, big ? "%.1f/%.1f/%.1f %s" : "%.2f/%.2f/%.2f %s", v.front(), median(v), v.back(), unit);
    return text;
}

inline int &missedCount()
{
    static int missed = 0;
    return missed;
}

// A target whose figures are given as text: prints them and met or MISSED.
inline bool check(const std::string &bench, const std::string &name, const std::string &ours,
                  const std::string &anchor, const std::string &ratio, const std::string &target, bool met)
{
    const char *verdict = met ? "met" : "MISSED";
    if (!met)
        ++missedCount();
    std::printf("  %s: kestrix %s  anchor %s  ratio %s  target %s  %s\n", name.c_str(), ours.c_str(), anchor.c_str(),
                ratio.c_str(), target.c_str(), verdict);
    std::fflush(stdout);
    if (const char *path = std::getenv("KESTRIX_BENCH_TABLE")) {
        if (std::FILE *f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", bench.c_str(), name.c_str(), ours.c_str(), anchor.c_str(),
                         ratio.c_str(), target.c_str(), verdict);
            std::fclose(f);
        }
    }
    return met;
}

inline std::string format(const char *fmt, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

// median(ours) / median(anchor) <= limit.
inline bool ratioTarget(const std::string &bench, const std::string &name, const std::vector<double> &ours,
                        const std::vector<double> &anchor, double limit, const char *unit = "ms")
{
    const double ratio = median(ours) / median(anchor);
    return check(bench, name, spread(ours, unit), spread(anchor, unit), format("%.2fx", ratio),
                 format("<= %.2fx", limit), ratio <= limit);
}

// The exit status of a benchmark: 1 when a target was missed.
inline int finish()
{
    return missedCount() ? 1 : 0;
}

} // namespace Bench
