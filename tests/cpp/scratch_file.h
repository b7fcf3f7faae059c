#pragma once

// A file of a test's own in the temporary folder, removed when it goes out of
// scope. Its name is unique (made by mkstemps), so that several checkouts
// running their tests on one machine at the same time never read or remove
// each other's files.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace fixtures {

class ScratchFile {
public:
    // <stem>XXXXXX<suffix> in the temporary folder, holding `text`.
    explicit ScratchFile(const std::string& stem, const std::string& text = "",
                         const std::string& suffix = ".seq")
        : path_(::testing::TempDir() + stem + "XXXXXX" + suffix)
    {
        const int fd = mkstemps(path_.data(), static_cast<int>(suffix.size()));
        EXPECT_GE(fd, 0) << "cannot create a file like " << path_;
        if (fd < 0)
            return;
        std::FILE* f = fdopen(fd, "wb");
        EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        std::fclose(f);
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fixtures
