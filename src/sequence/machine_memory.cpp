/*
 * Estimates how many bytes this process may use, as the least of the bounds the system reports. On
 * Unix-like systems these are physical memory, control group limits and what the process's own
 * soft limits leave; on Windows, physical memory and available address space. A bound that can't
 * be read becomes the largest 64-bit value, so it drops out of every minimum instead of causing an
 * error. Nothing is cached: each call asks the system again.
 */
#include "machine_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace bloch::pulseq {

namespace {

// Doubles as "no bound": being the largest value, it loses every std::min against a real limit.
constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// The number a control group's limit file holds; kUnknown for "max", a
// missing file or anything else.
std::uint64_t limitIn(const std::string& file)
{
    std::uint64_t bytes = kUnknown;
    if (std::FILE* f = std::fopen(file.c_str(), "r")) {
        unsigned long long v = 0;
        // The text "max" doesn't parse as a number, so bytes keeps kUnknown.
        if (std::fscanf(f, "%llu", &v) == 1)
            bytes = static_cast<std::uint64_t>(v);
        std::fclose(f);
    }
    return bytes;
}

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
            // Set only when all six fields parse, so the two counts are either both read or both
            // 0; the middle four fields are read just to reach the sixth.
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
    // Unsigned subtraction would wrap to a huge value if use already exceeds the limit, hence the
    // 0.
    return most > used ? most - used : 0;
}

#endif

}  // namespace

// A parent group's limit binds its children too, so every level counts. For path "/a/b" it reads
// the file in root, then in /a/b and /a, and stops at the empty string. A non-empty path must
// start with '/', since each turn cuts at the last one.
std::uint64_t cgroupLimitUnder(const std::string& root, const std::string& path,
                               const char* file)
{
    std::uint64_t least = limitIn(root + "/" + file);
    std::string folder = path;
    while (!folder.empty() && folder != "/") {
        least = std::min(least, limitIn(root + folder + "/" + file));
        folder.erase(folder.find_last_of('/'));
    }
    return least;
}

std::uint64_t cgroupMemoryLimit()
{
    std::uint64_t least = kUnknown;
#if defined(__linux__)
    // Lines "id:controllers:path": version 2 has the one line "0::path",
    // version 1 a line whose controllers include "memory".
    std::FILE* f = std::fopen("/proc/self/cgroup", "r");
    if (f == nullptr)
        return least;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        // The path runs to the end of the line, so a newline left on would end up in the file
        // names built from it.
        line[std::strcspn(line, "\n")] = '\0';
        const char* controllers = std::strchr(line, ':');
        const char* path = controllers ? std::strchr(controllers + 1, ':') : nullptr;
        if (path == nullptr)
            continue;
        const std::string names(controllers + 1, path);
        if (names.empty()) {
            least = std::min({least, cgroupLimitUnder("/sys/fs/cgroup", path + 1, "memory.max"),
                              cgroupLimitUnder("/sys/fs/cgroup/unified", path + 1, "memory.max")});
        } else if (("," + names + ",").find(",memory,") != std::string::npos) {
            // The commas put round the list make the match whole-name: "cpu,memory" becomes
            // ",cpu,memory," and matches, while "memoryx" would not.
            least = std::min(least, cgroupLimitUnder("/sys/fs/cgroup/memory", path + 1,
                                                     "memory.limit_in_bytes"));
        }
    }
    std::fclose(f);
#endif
    return least;
}

std::uint64_t processMemoryBytes()
{
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    // GlobalMemoryStatusEx needs the structure's size filled in before the call.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return kUnknown;
    // A 32-bit process is bounded by its virtual address space as well.
    const std::uint64_t room = std::min<std::uint64_t>(status.ullTotalPhys, status.ullAvailVirtual);
#elif defined(__unix__) || defined(__APPLE__)
    std::uint64_t mapped = 0, data = 0;
    inUse(mapped, data);
    std::uint64_t room = std::min(physicalBytes(), cgroupMemoryLimit());
    room = std::min(room, leftUnder(RLIMIT_AS, mapped));
#if defined(RLIMIT_DATA)
    room = std::min(room, leftUnder(RLIMIT_DATA, data));
#endif
#else
    const std::uint64_t room = kUnknown;
#endif
    // The result never falls below kMemoryAllowance, even when a soft limit is already used up and
    // leaves 0.
    return std::max(room, kMemoryAllowance);
}

}  // namespace bloch::pulseq
