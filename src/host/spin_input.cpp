#include "spin_input.h"

#include "results.h"

namespace host {

SpinInput::SpinInput(const Call& call, int argument, Access access,
                     std::initializer_list<const char*> fields, Index b1Rows)
{
    const mxArray* a = call.argument(argument);
    if (isSpinTable(a))
        table_.emplace(call, argument, fields, b1Rows);
    else if (mxIsStruct(a))
        records_.emplace(call, argument, "spin", false, access, fields);
    else
        call.fail("notStruct", "argument %d (spins) is %s, a struct array or a spin table (a "
                  "double matrix, one column per spin) is needed", argument + 1,
                  mxGetClassName(a));
}

void SpinInput::read(const SpinReading& reading, bloch::SpinArrays& out) const
{
    if (table_)
        table_->read(reading, out);
    else
        readSpins(*records_, reading, out);
}

std::vector<double> SpinInput::scalarField(int field) const
{
    return table_ ? table_->scalarRow(field) : readScalarField(*records_, field);
}

TransmitGains SpinInput::complexGains(int field) const
{
    return table_ ? table_->complexGains(field) : readComplexGains(*records_, field);
}

TransmitGains SpinInput::channelGains(int field, Index C) const
{
    return table_ ? table_->channelGains(field, C) : readChannelGains(*records_, field, C);
}

Owned SpinInput::after(const bloch::SpinArrays& final) const
{
    if (table_)
        return table_->after(final);
    return spinsAfterPulse(records_->array(), records_->fieldNumber(kM), final);
}

}  // namespace host
