#pragma once

// The lexical layer of a sequence file: lines, blank-separated tokens and
// numbers. Everything works on views into the one buffer the file was read
// into; nothing reads beyond a view, and a number either parses completely
// into a finite value or is refused.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "../core/stop_check.h"

namespace bloch::pulseq {

// Lines are taken in runs of this many between two questions to a stop
// check: a run of parsed lines takes a few milliseconds.
constexpr double kLinesPerCheck = 65536;

struct Line {
    std::string_view text;  // without leading and trailing blanks and '\r'
    long number;            // counted from 1, as an editor shows it
};

// How many lines `buffer` holds (one more than its line ends).
std::size_t lineCount(std::string_view buffer);

// The lines of `buffer`; `stop` is asked between runs of lines.
std::vector<Line> splitLines(std::string_view buffer, const StopCheck& stop = StopCheck());

// Splits a line at blanks (spaces, tabs) into at most `most` tokens; returns
// the number of tokens the line holds, which exceeds `most` when there are
// more than fit.
std::size_t splitTokens(std::string_view line, std::string_view* out, std::size_t most);

// The first token of a line and the rest after it, both trimmed.
void splitKey(std::string_view line, std::string_view& key, std::string_view& rest);

// A finite decimal number ("1e-05", "-0.25", "+3"); false otherwise.
bool parseReal(std::string_view token, double& value);
// A decimal integer in 64 bits; false on anything else or on overflow.
bool parseInteger(std::string_view token, std::int64_t& value);

}  // namespace bloch::pulseq
