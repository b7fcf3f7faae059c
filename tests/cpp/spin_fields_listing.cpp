// Prints the table of spin fields, one line a field:
//   name first-row rows value-at-rest optional | readers | meaning | unit
// rows 0 meaning one per transmit channel, rows counted from 1 as a host
// counts them, optional 1 for a field a table or struct may leave out,
// readers "-" for a field no function reads. The Octave tests hold SpinTable and the guide's tables to it.

#include <cstdio>

#include "../../src/core/spin_fields.h"

namespace {

struct Reader {
    unsigned bit;
    const char* name;
};

// The functions as the guide names them (each in its plain form).
const Reader kReaders[] = {
    {bloch::kSimEnsemble, "SimEnsemble"},
    {bloch::kSimEnsembleComplex, "SimEnsembleComplex"},
    {bloch::kSimEnsembleMultiTx, "SimEnsembleMultiTx"},
    {bloch::kSimEnsembleIdeal, "SimEnsembleIdeal"},
    {bloch::kRecordEnsemble, "RecordEnsemble"},
    {bloch::kRecordEnsembleUniform, "RecordEnsembleUniform"},
    {bloch::kRecordPrecession, "RecordPrecession"},
};

}  // namespace

int main()
{
    for (int f = 0; f < bloch::kSpinFieldCount; ++f) {
        const bloch::SpinFieldInfo& s = bloch::kSpinFields[f];
        std::printf("%s %zu %d %.17g %d |", s.name,
                    static_cast<std::size_t>(bloch::spinFieldFirstRow(f, 1) + 1), s.rows, s.rest,
                    s.optional ? 1 : 0);
        for (const Reader& r : kReaders)
            if (s.readBy & r.bit)
                std::printf(" %s", r.name);
        if (s.readBy == 0)
            std::printf(" -");  // read by no function (yet)
        std::printf(" | %s | %s\n", s.meaning, s.unit);
    }
    return 0;
}
