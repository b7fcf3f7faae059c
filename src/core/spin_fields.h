#pragma once

// The fields of a spin, in their positional order: what a struct record's
// fields are called and where they stand, which rows of a spin table hold
// them, what a spin at rest has, and which function reads which. The table
// readers, the struct readers, the help of SpinTable and the guide's tables
// follow this list; a new field goes after the last one, so that every table
// and every struct read by position keeps its meaning.
//
// The fields after RS are optional: a table may end before them and a struct
// may lack them (found by name, read by position or not), and a spin without
// one is at rest in it, as every spin was before the field existed.

#include <cstddef>
#include <limits>
#include <vector>

#include "index.h"
#include "spin_arrays.h"
#include "spin_reading.h"

namespace bloch {

enum SpinField { kR, kM, kCs, kT1, kT2, kM0, kB1, kB0, kRS, kV, kD, kSpinFieldCount };

// The functions that take spins, one bit each, in the forms that read
// different fields (a recorder whose coils take RS's place reads no RS).
enum SpinReader : unsigned {
    kSimEnsemble = 1u << 0,
    kSimEnsembleComplex = 1u << 1,
    kSimEnsembleMultiTx = 1u << 2,
    kSimEnsembleIdeal = 1u << 3,
    kRecordEnsemble = 1u << 4,
    kRecordEnsembleCoils = 1u << 5,  // RecordEnsemble with 'Receive' coils
    kRecordEnsembleUniform = 1u << 6,
    kRecordEnsembleUniformChannels = 1u << 7,  // ... with several transmit channels
    kRecordPrecession = 1u << 8,
};

// The values a field may hold beyond what any double may (its readers refuse
// the others, naming the spin and the field).
enum class SpinValues {
    Any,
    Finite,
    FiniteNonNegative,
    RelaxationTime,  // 0 or more, Inf included; -0 read as +0
};

// Which switch of a reading (spin_reading.h) says whether a field's arrays
// are filled; those not filled stay 0.
enum class SpinUse {
    Always,
    Relaxation,
    MainField,
};

using SpinArray = std::vector<double> SpinArrays::*;

struct SpinFieldInfo {
    const char* name;
    int rows;     // rows of a spin table; 0: one per transmit channel
    double rest;  // the value of a spin at rest (M: [0 0 M0])
    const char* unit;
    const char* meaning;
    unsigned readBy;  // the SpinReader bits of the functions that read it
    bool optional = false;  // a table or struct may leave it out (see above)
    // The arrays it fills, one a row (none for the gains, SpinGains, which
    // each reading takes in its own way).
    SpinArray arrays[3] = {};
    SpinValues values = SpinValues::Any;
    SpinUse use = SpinUse::Always;
};

namespace detail {
constexpr unsigned kAllSimulators =
    kSimEnsemble | kSimEnsembleComplex | kSimEnsembleMultiTx | kSimEnsembleIdeal;
constexpr unsigned kRecorders = kRecordEnsemble | kRecordEnsembleCoils;
constexpr unsigned kEveryReader = kAllSimulators | kRecorders | kRecordEnsembleUniform |
                                  kRecordEnsembleUniformChannels | kRecordPrecession;
constexpr unsigned kRelaxing = kAllSimulators | kRecorders | kRecordPrecession;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
}  // namespace detail

inline constexpr SpinFieldInfo kSpinFields[kSpinFieldCount] = {
    {"r", 3, 0.0, "unit of position of the gradients (m for Hz/m)", "position [x y z]",
     detail::kEveryReader, false, {&SpinArrays::x, &SpinArrays::y, &SpinArrays::z}},
    {"M", 3, 0.0, "as M0", "magnetisation [Mx My Mz]", detail::kEveryReader, false,
     {&SpinArrays::Mx, &SpinArrays::My, &SpinArrays::Mz}},
    {"cs", 1, 0.0, "Hz", "chemical-shift offset", detail::kEveryReader, false, {&SpinArrays::cs}},
    {"T1", 1, detail::kInfinity, "s", "longitudinal relaxation time", detail::kRelaxing, false,
     {&SpinArrays::T1}, SpinValues::RelaxationTime, SpinUse::Relaxation},
    {"T2", 1, detail::kInfinity, "s", "transverse relaxation time", detail::kRelaxing, false,
     {&SpinArrays::T2}, SpinValues::RelaxationTime, SpinUse::Relaxation},
    {"M0", 1, 1.0, "as M", "equilibrium magnetisation", detail::kRelaxing, false,
     {&SpinArrays::M0}, SpinValues::Any, SpinUse::Relaxation},
    {"B1", 0, 1.0, "relative", "transmit sensitivity",
     kSimEnsemble | kSimEnsembleComplex | kSimEnsembleMultiTx | detail::kRecorders |
         kRecordEnsembleUniformChannels},
    {"B0", 1, 0.0, "Hz", "main-field offset", detail::kAllSimulators | detail::kRecorders, false,
     {&SpinArrays::B0}, SpinValues::Any, SpinUse::MainField},
    {"RS", 1, 1.0, "relative", "receive sensitivity (a weight)", kRecordEnsemble},
    {"v", 3, 0.0, "unit of position per second (m/s where r is in m)", "velocity [vx vy vz]",
     detail::kEveryReader, true, {&SpinArrays::vx, &SpinArrays::vy, &SpinArrays::vz},
     SpinValues::Finite},
    {"D", 1, 0.0, "unit of position squared per second (m^2/s where r is in m)",
     "diffusion coefficient (isotropic)", detail::kEveryReader, true, {&SpinArrays::D},
     SpinValues::FiniteNonNegative},
};

// The first optional field; every field after it is optional too.
constexpr int firstOptionalSpinField()
{
    int f = 0;
    while (f < kSpinFieldCount && !kSpinFields[f].optional)
        ++f;
    return f;
}
inline constexpr int kFirstOptionalSpinField = firstOptionalSpinField();

constexpr bool optionalFieldsLast()
{
    for (int f = kFirstOptionalSpinField; f < kSpinFieldCount; ++f)
        if (!kSpinFields[f].optional)
            return false;
    return true;
}
static_assert(optionalFieldsLast(), "optional fields stand after every other one");

// Whether `reading` fills the arrays of field `f` (the optional fields'
// where the function reads them, by its SpinReader bit).
constexpr bool fillsArrays(const SpinReading& reading, int f)
{
    switch (kSpinFields[f].use) {
    case SpinUse::Relaxation:
        return reading.relaxation;
    case SpinUse::MainField:
        return reading.mainField;
    default:
        return true;
    }
}

// Rows of field `f` in a table of `channels` transmit channels.
constexpr Index spinFieldRows(int f, Index channels)
{
    return kSpinFields[f].rows == 0 ? channels : static_cast<Index>(kSpinFields[f].rows);
}

// The first row (counted from 0) of field `f`.
constexpr Index spinFieldFirstRow(int f, Index channels)
{
    Index row = 0;
    for (int g = 0; g < f; ++g)
        row += spinFieldRows(g, channels);
    return row;
}

// The rows a table needs for what `reader` reads: up to its last field that
// is not optional.
constexpr Index spinTableRowsNeeded(unsigned reader, Index channels)
{
    Index rows = 0;
    for (int f = 0; f < kFirstOptionalSpinField; ++f)
        if (kSpinFields[f].readBy & reader)
            rows = spinFieldFirstRow(f, channels) + spinFieldRows(f, channels);
    return rows;
}

// The names `reader` reads of the fields that are not optional, in field
// order up to the last one it reads, nullptr at the places of those it does
// not (so that a field's index in the list is its SpinField), as the struct
// readers take them.
inline std::vector<const char*> spinFieldsReadBy(unsigned reader)
{
    std::vector<const char*> names;
    std::size_t last = 0;
    for (int f = 0; f < kFirstOptionalSpinField; ++f) {
        const bool read = (kSpinFields[f].readBy & reader) != 0;
        names.push_back(read ? kSpinFields[f].name : nullptr);
        if (read)
            last = names.size();
    }
    names.resize(last);
    return names;
}

// The same for the optional fields: the name of each that `reader` reads,
// nullptr for each it does not, field k at index k - kFirstOptionalSpinField.
inline std::vector<const char*> optionalSpinFieldsReadBy(unsigned reader)
{
    std::vector<const char*> names;
    for (int f = kFirstOptionalSpinField; f < kSpinFieldCount; ++f)
        names.push_back(kSpinFields[f].readBy & reader ? kSpinFields[f].name : nullptr);
    return names;
}

static_assert(spinFieldFirstRow(kB1, 1) == 10 && spinFieldFirstRow(kRS, 1) == 12 &&
                  spinFieldFirstRow(kV, 1) == 13 && spinFieldFirstRow(kD, 1) == 16,
              "the present fields keep their rows");

}  // namespace bloch
