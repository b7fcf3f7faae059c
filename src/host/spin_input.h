#pragma once

// The spin argument of an ensemble simulator or recorder, in either of its
// two forms: a struct array of spin records, or a spin table (spin_table.h).
// The gateway reads and answers through this and never asks which it got;
// the result comes back in the form the argument came in.

#include <optional>

#include "../core/ensemble_run.h"
#include "records.h"
#include "spin_reader.h"
#include "spin_records.h"
#include "spin_table.h"

namespace host {

class SpinInput {
public:
    // `reader` is the function's SpinReader bit: the fields it reads, in
    // SpinField order (bloch::spinFieldsReadBy); `b1Rows` is the number of
    // B1 rows of a table, and of B1 values a record's B1 gives (the transmit
    // channels).
    SpinInput(const Call& call, int argument, Access access, unsigned reader, Index b1Rows = 1);

    // The spins for a run, as `reading` says, with the gains it names. A
    // struct array is read whole here, every value checked. A table's result
    // is made here, its values unset; then each chunk of the run reads and
    // checks its own columns of the argument and writes them into the
    // result, so nothing of a table is copied whole. Call once, then run.
    bloch::SpinSource source(const SpinReading& reading);

    // Whether some spin may move: a table holds the rows of v, or a struct
    // array's spins, read by source(), have a velocity. Call after source().
    bool mayMove() const;

    // The spins after the run, as a struct copy or as a table: handed over
    // once, after the run has gone through (a failed run leaves the result
    // here, to be destroyed with this).
    Owned after();

private:
    Index b1Rows_;
    std::optional<SpinRecords> records_;
    std::optional<SpinTable> table_;
    SpinReading reading_;
    bloch::SpinArrays all_;     // a struct array's spins, whole
    bloch::SpinGains allGains_;
    Owned result_;              // a table's, filled chunk by chunk
    PartsOut out_;
};

}  // namespace host
