#pragma once

// A file read once, whole, into memory, refused beyond `most` bytes.

#include <cstddef>
#include <string>

namespace bloch::pulseq {

// Raises SequenceError("cannotOpen" / "cannotRead" / "tooLarge").
std::string readTextFile(const std::string& path, std::size_t most);

}  // namespace bloch::pulseq
