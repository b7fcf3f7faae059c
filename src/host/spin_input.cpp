/*
 * Turns the spin argument into a source of spins and gains for a run and gives the spins back
 * after it. The constructor fills one of two optionals or fails, and the other methods branch on
 * whether table_ is set. source() has to come first, since mayMove() reads the arrays it fills for
 * a struct array, and after() needs the result or the arrays it made.
 */
#include "spin_input.h"

#include "results.h"
#include "transmit_reader.h"

namespace host {

SpinInput::SpinInput(const Call& call, int argument, Access access, unsigned reader,
                     Index b1Rows)
    : b1Rows_(b1Rows)
{
    const mxArray* a = call.argument(argument);
    if (isSpinTable(a))
        table_.emplace(call, argument, reader, b1Rows);
    else if (mxIsStruct(a))
        records_.emplace(call, argument, access, bloch::spinFieldsReadBy(reader),
                         bloch::optionalSpinFieldsReadBy(reader));
    else
        call.fail("notStruct", "argument %d (spins) is %s, a struct array or a spin table (a "
                  "double matrix, one column per spin) is needed", argument + 1,
                  mxGetClassName(a));
}

bloch::SpinSource SpinInput::source(const SpinReading& reading)
{
    reading_ = reading;
    if (table_) {
        result_ = table_->newResult();
        out_ = writablePartsOf(result_.get());
        bloch::SpinSource s;
        s.n = table_->size();
        // Runs after source() has returned and reads reading_ and table_ through this, so the
        // object has to stay alive and in place until the run is over.
        s.load = [this](Index first, Index count, bloch::SpinArrays& part,
                        bloch::SpinGains& gains) {
            table_->readChunk(reading_, first, count, part, gains);
        };
        s.store = [this](Index first, const bloch::SpinArrays& part) {
            table_->writeChunk(out_, first, part);
        };
        return s;
    }
    // The records fill members, not locals, because mayMove() and after() read all_ once this call
    // has returned.
    readSpins(*records_, reading, all_);
    switch (reading.transmit) {
    case Transmit::None:
        break;
    case Transmit::Real:
        allGains_.a = readScalarField(*records_, kB1);
        break;
    case Transmit::Complex: {
        TransmitGains B1 = readComplexGains(*records_, kB1);
        allGains_.a = std::move(B1.a);
        allGains_.phi = std::move(B1.phi);
        break;
    }
    case Transmit::Channels: {
        TransmitGains B1 = readChannelGains(*records_, kB1, b1Rows_);
        allGains_.a = std::move(B1.a);
        allGains_.phi = std::move(B1.phi);
        break;
    }
    }
    if (reading.receive)
        allGains_.RS = readScalarField(*records_, kRS);
    return bloch::wholeSource(all_, allGains_);
}

bool SpinInput::mayMove() const
{
    return table_ ? table_->holds(bloch::kV) : all_.moves();
}

Owned SpinInput::after()
{
    if (table_)
        return std::move(result_);
    return spinsAfterPulse(*records_, all_);
}

}  // namespace host
