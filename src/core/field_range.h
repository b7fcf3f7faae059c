#pragma once

// Steps that no double can take. Every finite field turns M by the angle it
// defines (field_sample.h), but a product or sum of finite values can itself
// leave the double range (x*Gx, B1*RFamp, cs + B0 + r.G), and so can the
// angle 2*pi*|B|*dt of a long step. Such a step has no rotation to give; the
// step loops do not stop for it (they stay as fast as they are) but leave a
// NaN or infinite M behind, which sticks through every later step. After a
// run, the checks here look for that M and, only then, retrace the spin
// step by step to say where and why, as a RangeError.

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "constants.h"
#include "field_sample.h"
#include "random_walk.h"
#include "spin_arrays.h"
#include "spin_path.h"
#include "time_grid.h"

namespace bloch {

// A call that cannot give a result in doubles: `reason` is the error's
// identifier part ("outOfRange", "notFinite"), the message says what left
// the range, and where.
class RangeError : public std::exception {
public:
    RangeError(const char* reason, const char* message)
    {
        std::snprintf(reason_, sizeof reason_, "%s", reason);
        std::snprintf(message_, sizeof message_, "%s", message);
    }
    const char* reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return message_; }

private:
    char reason_[32];
    char message_[512];
};

inline bool finite3(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// What of a step's field (or its angle) is no finite double, by name, and
// its value; name nullptr where every part of the step is fine.
struct FieldFault {
    const char* name = nullptr;
    double value = 0.0;
};

// The first such part of a step in the order the step forms it: the RF
// (named `rfName`), each r.G term, bz, the angle; r where the spin is in
// the step (spin_path.h).
inline FieldFault fieldFault(double bx, double by, const Vec3& r, double offset, double B0,
                             double gx, double gy, double gz, double dt, const char* rfName,
                             double common = 0.0)
{
    if (!std::isfinite(bx))
        return {rfName, bx};
    if (!std::isfinite(by))
        return {rfName, by};
    const double terms[3] = {r.x * gx, r.y * gy, r.z * gz};
    const char* const names[3] = {"x*Gx", "y*Gy", "z*Gz"};
    for (int j = 0; j < 3; ++j)
        if (!std::isfinite(terms[j]))
            return {names[j], terms[j]};
    const double bz = offResonance(r, offset, gx, gy, gz) + B0 + common;
    if (!std::isfinite(bz))
        return {common != 0.0 ? "bz = cs + B0 + r.G + G.d" : "bz = cs + B0 + r.G", bz};
    const double theta = stepAngle(-kTwoPi, fieldMagnitude(bx, by, bz), dt);
    if (!std::isfinite(theta))
        return {"the step angle 2*pi*|B|*dt", theta};
    return {};
}

// The error for a fault at `where` ("spin 3, step 7"); without a name,
// `lost` is what left the range.
[[noreturn]] inline void throwFieldFault(const char* where, const FieldFault& f,
                                         const char* lost = "the magnetisation")
{
    char message[400];
    if (f.name)
        std::snprintf(message, sizeof message,
                      "%s: %s is %s, beyond the largest double (%g); no step can take it",
                      where, f.name, std::isnan(f.value) ? "NaN" : f.value < 0 ? "-Inf" : "Inf",
                      DBL_MAX);
    else
        std::snprintf(message, sizeof message,
                      "%s: %s is beyond the largest double (%g)", where, lost, DBL_MAX);
    throw RangeError("outOfRange", message);
}

// Spins whose M (real or, where carried, imaginary vector) came out of a run
// as NaN or infinite: the first of them is retraced through the pulse with
// the transmit policy of ensemble_loop.h that formed its field, and the
// first step it cannot take is reported. `rfName` names the transverse field
// as the function forms it ("B1*RFamp"); `lost` what is left to blame where
// every step could be taken. Finite M: nothing happens, at the cost of one
// look at each M. `spins` are spins first + 1, first + 2, ... of the call
// (a chunk of a run starts further on), and are named so.
template <class Transmit>
void checkEnsembleRange(const PulseSteps& pulseIn, const Transmit& transmit,
                        const SpinArrays& spins, const char* rfName,
                        const char* lost = "the magnetisation", Index first = 0)
{
    PulseSteps withMiddles;
    std::vector<double> middles;
    for (Index i = 0; i < spins.n; ++i) {
        bool fine = finite3(spins.Mx[i], spins.My[i], spins.Mz[i]);
        if (spins.carriesImaginary(i))
            fine = fine && finite3(spins.Mix[i], spins.Miy[i], spins.Miz[i]);
        if (fine)
            continue;
        const PulseSteps& pulse = pulseFor(pulseIn, spins, withMiddles, middles);
        const auto rf = transmit.forSpin(i);
        char where[96];
        withPathOf(pulse, spins, i, [&](const auto& path) {
            Vec3 r = spins.position(i);  // where a walking spin has got to
            const bool walks = spins.walks(i);
            for (Index k = 0; k < pulse.grid.N; ++k) {
                double bx = 0.0, by = 0.0;
                rf(k, bx, by);
                const double dt = pulse.grid.stepLength(k);
                const FieldFault f =
                    fieldFault(bx, by, walks ? Vec3(path.from(r, k)) : Vec3(path.at(k)),
                               spins.cs[i], spins.B0[i], pulse.Gx[k], pulse.Gy[k], pulse.Gz[k],
                               dt, rfName, pulse.common ? pulse.common[k] : 0.0);
                if (f.name) {
                    std::snprintf(where, sizeof where, "spin %lld, step %lld",
                                  static_cast<long long>(first + i + 1),
                                  static_cast<long long>(k + 1));
                    throwFieldFault(where, f);
                }
                if (walks)
                    r = walkStep(r, walkSpread(spins.D[i], dt), spins.seed, spins.first + i, k);
            }
        });
        std::snprintf(where, sizeof where, "spin %lld", static_cast<long long>(first + i + 1));
        throwFieldFault(where, {}, lost);
    }
}

// The transverse field of a function whose steps have none (free precession).
struct NoRfTransmit {
    struct NoRf {
        void operator()(Index, double& bx, double& by) const { bx = by = 0.0; }
    };
    NoRf forSpin(Index) const { return {}; }
};

}  // namespace bloch
