/*
 * Reads text and name-value options from the arguments of a call and refuses unsuitable ones
 * through call.fail, with positions counted from 1. optionArguments comes first: it matches names
 * to values and returns the argument indexes that realOption and scalarOption can then read. The
 * statements after a failed check rely on call.fail not returning.
 */
#include "option_arguments.h"

#include <cctype>

#include "message_text.h"
#include "values.h"

namespace host {

bool sameName(const char* given, const char* name)
{
    // The casts keep tolower defined for characters that are negative as plain char.
    for (; *given != '\0' && *name != '\0'; ++given, ++name)
        if (std::tolower(static_cast<unsigned char>(*given)) !=
            std::tolower(static_cast<unsigned char>(*name)))
            return false;
    // The loop stops at the end of the shorter name, so the names are equal only if both ended
    // there: 'Step' against 'Steps' compares NUL with 's'.
    return *given == *name;
}

std::string textArgument(const Call& call, int k, const char* name)
{
    const mxArray* a = call.argument(k);
    if (!mxIsChar(a) || (mxGetM(a) > 1 && mxGetNumberOfElements(a) > 0))
        call.fail("notChar", "argument %d (%s) is %s, a char row is needed", k + 1, name,
                  mxIsChar(a) ? "a char matrix" : mxGetClassName(a));
    // A NUL ends the text that the system is handed: what follows it would
    // be dropped without a word ("seed.seq" read for "seed.seq\0x").
    const mxChar* chars = mxGetChars(a);
    for (std::size_t i = 0; chars != nullptr && i < mxGetNumberOfElements(a); ++i)
        if (chars[i] == 0)
            call.fail("badValue", "argument %d (%s) holds char(0) at position %zu, where the "
                      "system would end the text", k + 1, name, i + 1);
    // Room for every character in UTF-8, as a host may hand the text over.
    std::vector<char> text(4 * mxGetNumberOfElements(a) + 1, '\0');
    // The size passed includes the terminating NUL: 5 characters get 21 bytes.
    mxGetString(a, text.data(), static_cast<mwSize>(text.size()));
    return std::string(text.data());
}

std::vector<int> optionArguments(const Call& call, int first,
                                 std::initializer_list<const char*> names)
{
    std::string list;
    for (const char* n : names)
        list += (list.empty() ? "'" : ", '") + std::string(n) + "'";
    // With first = 2, five arguments leave three, so the last name has no value.
    if ((call.arguments() - first) % 2 != 0)
        call.fail("nargin", "options come in pairs of a name (%s) and a value; argument %d has no "
                  "value", list.c_str(), call.arguments());
    // For the names Step and Tol with first = 2, a call giving only 'Tol' at index 2 returns {-1,
    // 3}.
    std::vector<int> where(names.size(), -1);
    for (int k = first; k < call.arguments(); k += 2) {
        const mxArray* a = call.argument(k);
        // Stays empty for an argument that is not text or has 64 characters or more; the test for
        // an empty name below then leaves it unmatched, and it is refused like an unknown option.
        char given[64] = "";
        if (mxIsChar(a) && mxGetNumberOfElements(a) < sizeof given)
            mxGetString(a, given, sizeof given);
        int found = -1, j = 0;
        for (const char* n : names) {
            if (given[0] != '\0' && sameName(given, n))
                found = j;
            ++j;
        }
        if (found < 0)
            call.fail("badOption", "argument %d is not an option name; the options are %s", k + 1,
                      list.c_str());
        where[found] = k + 1;
    }
    return where;
}

const double* realOption(const Call& call, int k, const char* option, const char* name,
                         Index needed)
{
    const mxArray* a = doubleArgument(call, k, name);
    const Index n = static_cast<Index>(mxGetNumberOfElements(a));
    // Looked at before realArgument takes the real parts, so that the message can name the option.
    // An imaginary part of zeros passes, while NaN compares unequal to 0 and is refused.
    if (const double* im = imagArgument(call, k))
        for (Index i = 0; i < n; ++i)
            if (im[i] != 0.0)
                call.fail("badOption", "argument %d ('%s', %s) has an imaginary part at element "
                          "%zu; a real value is needed", k + 1, option, name,
                          static_cast<std::size_t>(i + 1));
    return realArgument(call, k, name, needed);
}

double scalarOption(const Call& call, int k, const char* option, const char* name)
{
    const mxArray* a = doubleArgument(call, k, name);
    // The count is tested before a value is read, so an empty array and a longer one are both
    // refused with their size.
    if (mxGetNumberOfElements(a) != 1) {
        char size[64];
        describeSize(size, sizeof size, a);
        call.fail("badOption", "argument %d ('%s', %s) is %s values, one is needed", k + 1, option,
                  name, size);
    }
    return *realOption(call, k, option, name, 1);
}

}  // namespace host
