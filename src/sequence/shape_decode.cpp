/*
 * Expands a compressed shape in one pass: each stored difference or run goes through emit, which
 * keeps the running sum and guards the declared length. A failure can leave part of the shape in
 * `out`, so its contents count only after Ok.
 */
#include "shape_decode.h"

#include <cmath>

namespace bloch::pulseq {

ShapeDecode decodeShape(const std::vector<double>& stored, std::size_t declared,
                        std::vector<double>& out, const StopCheck& stop)
{
    out.clear();
    if (stored.size() == declared) {
        out = stored;
        return ShapeDecode::Ok;
    }
    if (stored.size() > declared)
        return ShapeDecode::TooLong;
    out.reserve(declared);
    StopPacer pacer(stop);
    double sum = 0.0;
    // Every sample is checked against the declared length before it is
    // written, so a huge run count cannot make the decoder allocate.
    auto emit = [&](double difference) {
        if (out.size() == declared)
            return false;
        sum += difference;
        out.push_back(sum);
        pacer.done(1);
        return true;
    };
    for (std::size_t i = 0; i < stored.size();) {
        const double d = stored[i];
        if (i + 1 < stored.size() && stored[i + 1] == d) {
            if (i + 2 >= stored.size())
                return ShapeDecode::BadRun;
            const double more = stored[i + 2];
            // Written as a negation so that a NaN count fails as well.
            if (!(more >= 0.0) || more != std::floor(more))
                return ShapeDecode::BadRun;
            // This bound comes before the cast because converting a double beyond the range of
            // size_t, infinity included, is undefined.
            if (more > static_cast<double>(declared))
                return ShapeDecode::TooLong;
            // The pair itself counts as two: 0.5 0 0 3 with 6 declared is one difference of 0.5
            // and five of 0, giving six samples of 0.5.
            const std::size_t count = 2 + static_cast<std::size_t>(more);
            for (std::size_t k = 0; k < count; ++k)
                if (!emit(d))
                    return ShapeDecode::TooLong;
            // Steps over the count too, so it is never taken for a difference.
            i += 3;
        } else {
            if (!emit(d))
                return ShapeDecode::TooLong;
            i += 1;
        }
    }
    if (out.size() != declared)
        return ShapeDecode::TooShort;
    for (double v : out)
        if (!std::isfinite(v))
            return ShapeDecode::NotFinite;
    return ShapeDecode::Ok;
}

}  // namespace bloch::pulseq
