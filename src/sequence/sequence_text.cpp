/*
 * Cuts a text buffer into numbered lines, lines into tokens, and tokens into numbers. Lines, keys
 * and tokens are views that copy no characters, so the buffer must outlive them all. The parsers
 * expect a token already free of blanks, as the splitting functions deliver it.
 */
#include "sequence_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace bloch::pulseq {

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    std::size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// from_chars takes no leading '+', which some writers put before exponents
// and numbers alike.
std::string_view withoutPlus(std::string_view token)
{
    // A second sign keeps the token whole so that from_chars refuses it; without this test "+-3"
    // would be read as -3.
    if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+')
        return token.substr(1);
    return token;
}
}  // namespace

std::vector<Line> splitLines(std::string_view buffer, const StopCheck& stop)
{
    std::vector<Line> lines;
    lines.reserve(lineCount(buffer));
    StopPacer pacer(stop, kLinesPerCheck);
    long number = 1;
    std::size_t start = 0;
    // With <= the empty piece after a final line end is a line too: "a\n" gives "a" and "", the
    // two lines that lineCount reserves for. An empty buffer gives one empty line.
    while (start <= buffer.size()) {
        std::size_t end = buffer.find('\n', start);
        if (end == std::string_view::npos)
            end = buffer.size();
        lines.push_back({trim(buffer.substr(start, end - start)), number++});
        start = end + 1;
        pacer.done(1);
    }
    return lines;
}

std::size_t lineCount(std::string_view buffer)
{
    return static_cast<std::size_t>(std::count(buffer.begin(), buffer.end(), '\n')) + 1;
}

std::size_t splitTokens(std::string_view line, std::string_view* out, std::size_t most)
{
    std::size_t count = 0, k = 0;
    while (k < line.size()) {
        while (k < line.size() && isBlank(line[k]))
            ++k;
        if (k == line.size())
            break;
        const std::size_t begin = k;
        while (k < line.size() && !isBlank(line[k]))
            ++k;
        // Tokens that do not fit are counted but not stored, so the caller must compare the result
        // with `most` before reading `out`.
        if (count < most)
            out[count] = line.substr(begin, k - begin);
        ++count;
    }
    return count;
}

void splitKey(std::string_view line, std::string_view& key, std::string_view& rest)
{
    std::size_t k = 0;
    while (k < line.size() && !isBlank(line[k]))
        ++k;
    // The line must come without leading blanks: " a b" would give an empty key and "a b" as the
    // rest.
    key = line.substr(0, k);
    rest = trim(line.substr(k));
}

bool parseReal(std::string_view token, double& value)
{
    token = withoutPlus(token);
    if (token.empty())
        return false;
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    // The end test refuses "1.5mm", and isfinite refuses "inf" and "nan", which from_chars
    // accepts. `value` may have been written even when the result is false.
    return error == std::errc() && stop == end && std::isfinite(value);
}

bool parseInteger(std::string_view token, std::int64_t& value)
{
    token = withoutPlus(token);
    if (token.empty())
        return false;
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    // "12.0" is refused because parsing stops at the point; overflow comes back as an error.
    return error == std::errc() && stop == end;
}

}  // namespace bloch::pulseq
