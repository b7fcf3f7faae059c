#include "read_text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sequence_error.h"

namespace bloch::pulseq {

namespace {
struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

std::string readTextFile(const std::string& path, std::size_t most)
{
    errno = 0;
    std::unique_ptr<std::FILE, Close> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        fail("cannotOpen", path, 0, "cannot be opened: %s",
             errno ? std::strerror(errno) : "unknown reason");
    // Read in chunks to the end rather than trusting a size asked of the
    // file system beforehand: the file may be a pipe, or grow meanwhile.
    std::string text;
    char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
        if (got > most - text.size())
            fail("tooLarge", path, 0, "more than the %zu bytes a sequence file may hold", most);
        text.append(chunk, got);
        if (got < sizeof chunk)
            break;
    }
    if (std::ferror(f.get()))
        fail("cannotRead", path, 0, "cannot be read: %s",
             errno ? std::strerror(errno) : "read error");
    return text;
}

}  // namespace bloch::pulseq
