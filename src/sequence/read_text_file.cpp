#include "read_text_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sequence_error.h"

#if defined(_WIN32)
#define fileno _fileno
#endif

namespace bloch::pulseq {

namespace {

struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Chunks of 16 MB: a few milliseconds of reading each, between which the
// stop check is asked.
constexpr std::size_t kChunk = std::size_t(1) << 24;

// The size of an open regular file as the system gives it; false for a
// pipe, a device or where the system gives none.
bool regularSize(std::FILE* f, std::uint64_t& size)
{
#if defined(_WIN32)
    struct _stat64 s;
    if (_fstat64(fileno(f), &s) != 0 || (s.st_mode & _S_IFMT) != _S_IFREG)
        return false;
#else
    struct stat s;
    if (fstat(fileno(f), &s) != 0 || !S_ISREG(s.st_mode))
        return false;
#endif
    size = s.st_size < 0 ? 0 : static_cast<std::uint64_t>(s.st_size);
    return true;
}

void expectRoom(const Limits& limits, const std::string& path, double bytes)
{
    if (bytes > static_cast<double>(limits.fileBytes))
        fail("tooLarge", path, 0, "%.0f bytes, more than the %zu a sequence file may hold", bytes,
             limits.fileBytes);
    expectMemory(limits, path, 0, bytes, "the file's text would");
}

}  // namespace

std::string readTextFile(const std::string& path, const Limits& limits, const StopCheck& stop)
{
    errno = 0;
    std::unique_ptr<std::FILE, Close> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        fail("cannotOpen", path, 0, "cannot be opened: %s",
             errno ? std::strerror(errno) : "unknown reason");
    // A regular file is refused by its size before a byte is read; a pipe
    // or a device only as it delivers more than the bounds allow. Either is
    // read to its end, so a file that grows meanwhile is bounded as well.
    std::uint64_t size = 0;
    const bool regular = regularSize(f.get(), size);
    if (regular)
        expectRoom(limits, path, static_cast<double>(size));
    std::string text;
    std::size_t used = 0;
    // Fills the text up to `capacity` bytes; true once the file has ended.
    auto fill = [&](std::size_t capacity) {
        text.resize(capacity);
        while (used < capacity) {
            stop.stopIfAsked();
            const std::size_t want = std::min(kChunk, capacity - used);
            const std::size_t got = std::fread(&text[used], 1, want, f.get());
            used += got;
            if (got < want)
                return true;
        }
        return false;
    };
    // One byte more than a regular file holds shows its end (or that it grew).
    std::size_t capacity = regular ? static_cast<std::size_t>(size) + 1 : kChunk;
    while (!fill(capacity)) {
        expectRoom(limits, path, static_cast<double>(used));
        capacity = std::min(limits.fileBytes + 1, 2 * capacity);
    }
    if (std::ferror(f.get()))
        fail("cannotRead", path, 0, "cannot be read: %s",
             errno ? std::strerror(errno) : "read error");
    text.resize(used);
    return text;
}

}  // namespace bloch::pulseq
