#include "machine_memory.h"

#include <algorithm>
#include <limits>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace bloch::pulseq {

namespace {

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

#if defined(__unix__) || defined(__APPLE__)

std::uint64_t pageBytes()
{
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

std::uint64_t physicalBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<std::uint64_t>(pages) * pageBytes() : kUnknown;
}

// What the machine can give without swapping, as Linux estimates it
// (MemAvailable in /proc/meminfo); kUnknown elsewhere.
std::uint64_t availableBytes()
{
    std::uint64_t bytes = kUnknown;
#if defined(__linux__)
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kB = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kB) == 1) {
                bytes = static_cast<std::uint64_t>(kB) * 1024;
                break;
            }
        std::fclose(f);
    }
#endif
    return bytes;
}

// What the process maps in all and in data (Linux, /proc/self/statm in
// pages); elsewhere 0, and a limit then counts whole.
void inUse(std::uint64_t& mapped, std::uint64_t& data)
{
    mapped = data = 0;
#if defined(__linux__)
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, held = 0;
        if (std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text,
                        &lib, &held) == 6) {
            mapped = size * pageBytes();
            data = held * pageBytes();
        }
        std::fclose(f);
    }
#endif
}

// What the soft limit `resource` leaves beside `used`; kUnknown without one.
std::uint64_t leftUnder(int resource, std::uint64_t used)
{
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnknown;
    const std::uint64_t most = static_cast<std::uint64_t>(limit.rlim_cur);
    return most > used ? most - used : 0;
}

#endif

}  // namespace

std::uint64_t processMemoryBytes()
{
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return kUnknown;
    // A 32-bit process is bounded by its virtual address space as well.
    return std::min<std::uint64_t>(status.ullTotalPhys, status.ullAvailVirtual);
#elif defined(__unix__) || defined(__APPLE__)
    std::uint64_t mapped = 0, data = 0;
    inUse(mapped, data);
    std::uint64_t room = std::min(physicalBytes(), availableBytes());
    room = std::min(room, leftUnder(RLIMIT_AS, mapped));
#if defined(RLIMIT_DATA)
    room = std::min(room, leftUnder(RLIMIT_DATA, data));
#endif
    return room;
#else
    return kUnknown;
#endif
}

}  // namespace bloch::pulseq
