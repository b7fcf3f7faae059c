#pragma once

// What a unit compiled once per instruction set (isa_list.h) knows of its
// set: BLOCH_LANE_SET, given on its command line, names it; BLOCH_LANE_HEADER
// is its lane vector's header, core/simd/lanes_<set>.h; kListedLanes its
// lanes as the list gives them, which the unit holds its Lanes::W to.

#include "isa_list.h"

#if !defined(BLOCH_LANE_SET)
#error "compile this unit once per instruction set, with -DBLOCH_LANE_SET=<set> and the set's flags"
#endif

#define BLOCH_LANE_TEXT_(x) #x
#define BLOCH_LANE_TEXT(x) BLOCH_LANE_TEXT_(x)
#define BLOCH_LANE_CAT_(a, b) a##b
#define BLOCH_LANE_CAT(a, b) BLOCH_LANE_CAT_(a, b)
#define BLOCH_LANE_HEADER BLOCH_LANE_TEXT(core/simd/BLOCH_LANE_CAT(lanes_, BLOCH_LANE_SET).h)

namespace bloch::simd::lane_set {

constexpr bool sameName(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

#define BLOCH_LANES_OF(Enum, set, lanes, ...) sameName(#set, BLOCH_LANE_TEXT(BLOCH_LANE_SET)) ? lanes:
constexpr int kListedLanes = BLOCH_LANE_SETS(BLOCH_LANES_OF) 0;
#undef BLOCH_LANES_OF

}  // namespace bloch::simd::lane_set
