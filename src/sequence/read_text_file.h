#pragma once

// A file read once, whole, into memory: refused beyond limits.fileBytes, or
// beyond the memory the read may hold, before it is read where the system
// gives its size (a regular file), as soon as it grows past them otherwise
// (a pipe or a device). `stop` is asked between chunks.

#include <string>

#include "sequence_file.h"

namespace bloch::pulseq {

// Raises SequenceError("cannotOpen" / "cannotRead" / "tooLarge").
std::string readTextFile(const std::string& path, const Limits& limits,
                         const StopCheck& stop = StopCheck());

}  // namespace bloch::pulseq
