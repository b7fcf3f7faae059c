#pragma once

// The spin argument of an ensemble simulator or recorder, in either of its
// two forms: a struct array of spin records, or a spin table (spin_table.h).
// The gateway reads and answers through this and never asks which it got;
// the result comes back in the form the argument came in.

#include <optional>
#include <vector>

#include "records.h"
#include "spin_reader.h"
#include "spin_table.h"
#include "transmit_reader.h"

namespace host {

class SpinInput {
public:
    // `fields` as for Records, in SpinField order; `b1Rows` is the number of
    // B1 rows of a table (the transmit channels).
    SpinInput(const Call& call, int argument, Access access,
              std::initializer_list<const char*> fields, Index b1Rows = 1);

    void read(const SpinReading& reading, bloch::SpinArrays& out) const;
    std::vector<double> scalarField(int field) const;
    TransmitGains complexGains(int field) const;
    TransmitGains channelGains(int field, Index C) const;

    // The spins after the pulse, as a struct copy or as a table.
    Owned after(const bloch::SpinArrays& final) const;

private:
    std::optional<Records> records_;
    std::optional<SpinTable> table_;
};

}  // namespace host
