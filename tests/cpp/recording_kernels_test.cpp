// The recording kernels run spins outer and steps inner. Against a plain
// steps-outer loop (one signal value per step, summed over the spins in spin
// order, as the signal is defined) every signal value and final M must agree
// to the bit: the loop order may change the order of work, never a sum. These
// are checks of the scalar reference loops (forced with Isa::Scalar); the
// lanes are checked against those in fast_path_test.

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/ensemble_run.h"
#include "core/rotation_step.h"
#include "core/recording/record_channels.h"
#include "core/recording/record_ensemble.h"
#include "core/recording/record_precession.h"
#include "core/recording/record_uniform.h"

namespace {

// Runs the recording kernels on synthetic pulses and spins and compares both the recorded signal
// and the spins' final state with a reference. A pulse supplies the field steps, a helper fills
// the spin arrays, and each kernel advances those arrays in place, so every reference and every
// run needs its own copy of the starting state. The first three tests write the reference loop out
// and ask for exact equality. The coil test builds its reference from one-spin scalar recordings,
// so it leans on the first two tests, and the channel test takes the scalar kernel itself as
// reference; both compare signals within a tolerance.
constexpr bloch::simd::Isa kScalar = bloch::simd::Isa::Scalar;

constexpr double kInf = std::numeric_limits<double>::infinity();

// `steps` holds raw pointers into the vectors of this same object. A copied Pulse would still
// point at the original's buffers, so pass it by reference or pointer and keep it alive while its
// steps are in use.
struct Pulse {
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz;
    bloch::RfComponents rf;
    bloch::PulseSteps steps;

    // `strong` Hz more RF in steps 10 to 25 and 32 to 63: steps beyond 90
    // degrees, which the lanes take in the exact form, some blocks' steps
    // among others' and whole passes of them.
    explicit Pulse(int N, double strong = 0.0)
    {
        for (int k = 0; k < N; ++k) {
            const bool large = (k >= 10 && k < 26) || (k >= 32 && k < 64);
            // Every fifth step from k = 2 has zero amplitude unless `strong` lifts it: k = 12
            // gives 0, or 10000 with strong = 1e4. The amplitude also goes negative, about -259 at
            // k = 13, so the kernels meet both signs.
            RFamp.push_back((k % 5 == 2 ? 0.0 : 300.0 * std::sin(0.37 * k) + 40.0) +
                            (large ? strong : 0.0));
            RFphase.push_back(0.21 * k);
            Gx.push_back(60.0 * std::cos(0.13 * k));
            // The sign flips halfway: with N = 40, steps 0 to 19 have 25 and steps 20 to 39 have
            // -25.
            Gy.push_back(k < N / 2 ? 25.0 : -25.0);
            Gz.push_back(-7.5);
        }
        // `rf` must be filled before `steps`, which takes the addresses of its rfx and rfy.
        // Growing any of these vectors later would leave `steps` pointing at freed memory.
        rf = bloch::makeRfComponents(RFamp.data(), RFphase.data(), RFamp.size());
        steps = {bloch::makeTimeGrid(3e-3, RFamp.size()), rf.rfx.data(), rf.rfy.data(),
                 Gx.data(), Gy.data(), Gz.data()};
    }
};

// Spins with every parameter different, relaxation finite and infinite, and
// (where asked) some spins with a complex M.
bloch::SpinArrays mixedSpins(bloch::Index n, bool someComplex)
{
    bloch::SpinArrays s;
    s.resize(n);
    // Without `someComplex` the imaginary arrays are not sized here, and the loop below must not
    // write to them.
    if (someComplex)
        s.resizeImaginary();
    for (bloch::Index i = 0; i < n; ++i) {
        const double u = static_cast<double>(i);
        s.x[i] = 0.3 * u - 1.0;
        s.y[i] = 0.1 * u;
        s.z[i] = 0.7 - 0.05 * u;
        s.cs[i] = 11.0 * u - 20.0;
        // The two infinite patterns overlap only where i % 12 is 9. Among 9 spins none has both
        // times infinite; among 29, spins 9 and 21 do.
        s.T1[i] = i % 3 == 0 ? kInf : 0.02 + 0.01 * u;
        s.T2[i] = i % 4 == 1 ? kInf : 0.004 + 0.002 * u;
        // M0 falls through zero at spin 10 and is negative beyond it, so the 29-spin tests also
        // cover recovery towards a negative target.
        s.M0[i] = 1.0 - 0.1 * u;
        s.B0[i] = 3.0 * u;
        s.Mx[i] = std::sin(u);
        s.My[i] = std::cos(2.0 * u);
        s.Mz[i] = 0.5 - 0.1 * u;
        // Odd spins get the imaginary part, so real and complex spins alternate within a block.
        // Spin 1, for example, starts with Mix = 0.2, Miy = -0.3 and Miz = 0.1.
        if (someComplex && i % 2 == 1) {
            s.complexM[i] = 1;
            s.Mix[i] = 0.2 * u;
            s.Miy[i] = -0.3;
            s.Miz[i] = 0.1 * u;
        }
    }
    return s;
}

}  // namespace

TEST(RecordingKernels, RecordEnsembleSumsLikeStepsOuter)
{
    const Pulse p(40);
    bloch::SpinArrays spins = mixedSpins(9, true);
    // The factors include zero, negative and above-one values. Spin 3 has 0 in both rows: it sees
    // no RF and adds nothing to the signal, yet its M must still precess and relax as in the
    // reference.
    const std::vector<double> B1{1.0, 0.5, -1.0, 0.0, 2.0, 0.9, 1.1, 0.3, 1.0};
    const std::vector<double> RS{1.0, 0.7, -2.0, 0.0, 1.5, 1.0, 0.2, 3.0, -0.4};

    // Steps outer, spins inner, straight from the definition.
    bloch::SpinArrays ref = spins;
    std::vector<double> re(p.steps.grid.N), im(p.steps.grid.N);
    const double dt = p.steps.grid.dt;
    // Value k is summed from M as it stands before step k. The first value therefore shows the
    // starting state, and the effect of the last step shows only in the final M.
    for (bloch::Index k = 0; k < p.steps.grid.N; ++k) {
        re[k] = 0.0;
        im[k] = 0.0;
        for (bloch::Index j = 0; j < ref.n; ++j) {
            bloch::Vec3 M{ref.Mx[j], ref.My[j], ref.Mz[j]};
            bloch::Vec3 Mi{0, 0, 0};
            re[k] += RS[j] * M.x;
            if (ref.carriesImaginary(j)) {
                Mi = {ref.Mix[j], ref.Miy[j], ref.Miz[j]};
                // With M + i*Mi, the transverse sum (Mx + i*Mix) + i*(My + i*Miy) has real part Mx
                // - Miy and imaginary part My + Mix. Spin 1 at step 0 thus adds -0.7 * -0.3 = 0.21
                // here. The two products are added one after the other, because folding them into
                // RS * (Mx - Miy) could round differently and break the exact comparison.
                re[k] -= RS[j] * Mi.y;
            }
            im[k] += RS[j] * M.y;
            if (ref.carriesImaginary(j))
                im[k] += RS[j] * Mi.x;
            // B1 scales only the two RF components; B0 is added to the off-resonance unscaled.
            const bloch::FieldSample B{
                B1[j] * p.steps.rfx[k], B1[j] * p.steps.rfy[k],
                bloch::offResonance(ref.position(j), ref.cs[j], p.Gx[k], p.Gy[k], p.Gz[k]) +
                    ref.B0[j]};
            const bloch::RelaxFactors E = bloch::makeRelaxFactors(dt, ref.T1[j], ref.T2[j]);
            M = bloch::rotationStep(M, B, dt, E, bloch::recoveryTarget(ref.T1[j], ref.M0[j]));
            ref.Mx[j] = M.x;
            ref.My[j] = M.y;
            ref.Mz[j] = M.z;
            if (ref.carriesImaginary(j)) {
                // The imaginary part takes the same field, relaxation factors and recovery target
                // as the real part. Both are advanced only after the signal has been read from
                // them.
                Mi = bloch::rotationStep(Mi, B, dt, E,
                                         bloch::recoveryTarget(ref.T1[j], ref.M0[j]));
                ref.Mix[j] = Mi.x;
                ref.Miy[j] = Mi.y;
                ref.Miz[j] = Mi.z;
            }
        }
    }

    const bloch::SignalTrace signal = bloch::recordEnsemble(p.steps, B1.data(), RS.data(), spins, kScalar);
    // Comparing vectors with EXPECT_EQ checks the length and then each element with ==, so a
    // difference in the last bit fails, and so does a NaN on either side.
    EXPECT_EQ(signal.re, re);
    EXPECT_EQ(signal.im, im);
    EXPECT_EQ(spins.Mx, ref.Mx);
    EXPECT_EQ(spins.My, ref.My);
    EXPECT_EQ(spins.Mz, ref.Mz);
    // For spins without an imaginary part the reference leaves these entries as they started, so
    // equality also requires the kernel not to touch them.
    EXPECT_EQ(spins.Mix, ref.Mix);
    EXPECT_EQ(spins.Miy, ref.Miy);
    EXPECT_EQ(spins.Miz, ref.Miz);
}

TEST(RecordingKernels, RecordEnsembleUniformSumsLikeStepsOuter)
{
    const Pulse p(40);
    bloch::SpinArrays spins = mixedSpins(9, false);
    const bloch::UniformRelaxation relax{0.03, 0.006, 0.8};

    bloch::SpinArrays ref = spins;
    std::vector<double> re(p.steps.grid.N), im(p.steps.grid.N);
    const double dt = p.steps.grid.dt;
    // One T1, T2 and M0 serve all spins, so the factors are formed once. The T1, T2 and M0 stored
    // in the spin arrays play no part in this reference.
    const bloch::RelaxFactors E = bloch::makeRelaxFactors(dt, relax.T1, relax.T2);
    for (bloch::Index k = 0; k < p.steps.grid.N; ++k) {
        re[k] = 0.0;
        im[k] = 0.0;
        for (bloch::Index j = 0; j < ref.n; ++j) {
            // Unlike the ensemble reference, there is no B1 factor and no B0 term, although the
            // spins carry nonzero B0 values.
            const bloch::FieldSample B{
                p.steps.rfx[k], p.steps.rfy[k],
                bloch::offResonance(ref.position(j), ref.cs[j], p.Gx[k], p.Gy[k], p.Gz[k])};
            const bloch::Vec3 M = bloch::rotationStep({ref.Mx[j], ref.My[j], ref.Mz[j]}, B, dt,
                                                      E, bloch::recoveryTarget(relax.T1, relax.M0));
            ref.Mx[j] = M.x;
            ref.My[j] = M.y;
            ref.Mz[j] = M.z;
            // Here the signal is read after the step, so the last value is the spin-order sum of
            // the final Mx and My. Reading before the step would shift the whole trace by one.
            re[k] += M.x;
            im[k] += M.y;
        }
    }

    const bloch::SignalTrace signal = bloch::recordEnsembleUniform(p.steps, relax, spins, kScalar);
    EXPECT_EQ(signal.re, re);
    EXPECT_EQ(signal.im, im);
    EXPECT_EQ(spins.Mx, ref.Mx);
    EXPECT_EQ(spins.My, ref.My);
    EXPECT_EQ(spins.Mz, ref.Mz);
}

TEST(RecordingKernels, RecordPrecessionSumsLikeStepsOuter)
{
    const Pulse p(40);
    bloch::SpinArrays spins = mixedSpins(9, false);

    const bloch::Index n = spins.n, N = p.steps.grid.N;
    const double dt = p.steps.grid.dt;
    std::vector<double> a(n), phi(n), Mz = spins.Mz, sx(N), sy(N);
    for (bloch::Index j = 0; j < n; ++j) {
        phi[j] = std::atan2(spins.My[j], spins.Mx[j]);
        // The state is kept as magnitude and phase. The square root is spelled out because
        // std::hypot may round differently, and the results are compared to the bit.
        a[j] = std::sqrt(spins.Mx[j] * spins.Mx[j] + spins.My[j] * spins.My[j]);
    }
    for (bloch::Index k = 0; k < N; ++k) {
        sx[k] = 0.0;
        sy[k] = 0.0;
        for (bloch::Index j = 0; j < n; ++j) {
            // All spins are sampled before any is advanced, so value 0 comes from the starting
            // magnitudes and phases. RF is not applied anywhere in this reference.
            sx[k] += a[j] * std::cos(phi[j]);
            sy[k] += a[j] * std::sin(phi[j]);
        }
        for (bloch::Index j = 0; j < n; ++j) {
            // The order of these additions affects rounding, so it has to be kept. For spin 0 at
            // step 0 it gives -20 - 60 + 0 - 5.25 = -85.25 Hz.
            const double df = ((spins.cs[j] + spins.x[j] * p.Gx[k]) + spins.y[j] * p.Gy[k]) +
                              spins.z[j] * p.Gz[k];
            // A positive offset lowers the phase. The phase is never wrapped to one turn, since
            // wrapping would change the rounding of later sines and cosines.
            phi[j] += (-2.0 * 3.141592653589793 * dt) * df;
            // With infinite T2 the exponent is zero and the factor exactly 1, so the magnitude
            // stays as it was.
            a[j] *= std::exp(-dt / spins.T2[j]);
            // With infinite T1, E1 is exactly 1 and the recovery term vanishes, which leaves Mz
            // unchanged.
            const double E1 = std::exp(-dt / spins.T1[j]);
            Mz[j] = Mz[j] * E1 + (1.0 - E1) * spins.M0[j];
        }
    }

    const bloch::SignalTrace signal = bloch::recordPrecession(p.steps, spins, kScalar);
    EXPECT_EQ(signal.re, sx);
    EXPECT_EQ(signal.im, sy);
    for (bloch::Index j = 0; j < n; ++j) {
        // Mx and My are rebuilt from magnitude and phase only once, after the last step.
        EXPECT_EQ(spins.Mx[j], a[j] * std::cos(phi[j])) << j;
        EXPECT_EQ(spins.My[j], a[j] * std::sin(phi[j])) << j;
    }
    EXPECT_EQ(spins.Mz, Mz);
}

namespace {

// Each spin's complex sensitivity to each of C coils, spin after spin.
struct Coils {
    // `S` points into these two vectors, so a copied Coils would still refer to the original's
    // storage.
    std::vector<double> re, im;
    bloch::ReceiveCoils S;
    Coils(bloch::Index n, bloch::Index C) : re(n * C), im(n * C)
    {
        for (bloch::Index k = 0; k < n * C; ++k) {
            // Entry k belongs to spin k / C and coil k % C: with C = 3, k = 7 is coil 1 of spin 2.
            re[k] = std::cos(1.7 * double(k) + 0.3) * (1.0 + 0.01 * double(k % 7));
            im[k] = std::sin(0.9 * double(k) - 1.1);
        }
        S = {C, re.data(), im.data()};
    }
};

// Spins outer from the definition: each spin's M before (or after) every step
// of RecordEnsemble's (RecordEnsembleUniform's) own loop, with one receive
// weight 1, taken from the one-row recording of that spin alone, and the
// coils' sum formed by hand in complex arithmetic.
std::vector<std::complex<double>> coilsByHand(const Pulse& p, const bloch::SpinArrays& spins,
                                              const double* B1, const Coils& coils, bool uniform)
{
    const bloch::Index N = p.steps.grid.N, C = coils.S.C;
    std::vector<std::complex<double>> s(C * N);
    for (bloch::Index j = 0; j < spins.n; ++j) {
        // Recording one spin at a time yields its own transverse trace, free of the other spins,
        // which can then be weighted for each coil.
        bloch::SpinArrays one = bloch::spinChunk(spins, j, 1);
        const double w = 1.0;
        // `B1 + j` hands the one-spin run that spin's own factor; the uniform run does not use B1.
        // The relaxation values must match those the coil test passes to the kernels.
        const bloch::SignalTrace t =
            uniform ? bloch::recordEnsembleUniform(p.steps, {0.05, 0.01, 0.9}, one, kScalar)
                    : bloch::recordEnsemble(p.steps, B1 + j, &w, one, kScalar);
        // The result holds all coils of one step side by side: with C = 3, coil 1 of step 2 is at
        // index 7. The kernels' re and im are compared in this same layout.
        for (bloch::Index k = 0; k < N; ++k)
            for (bloch::Index c = 0; c < C; ++c)
                s[k * C + c] += std::complex<double>(coils.re[j * C + c], coils.im[j * C + c]) *
                                std::complex<double>(t.re[k], t.im[k]);
    }
    return s;
}

}  // namespace

TEST(RecordingKernels, CoilsSumEachSpinWeightedByItsSensitivityInEverySet)
{
    // 29 spins: full and partial lane blocks and groups in every width; 70
    // steps: whole passes and a part; coil counts below, at and beyond a
    // lane vector; some spins with a complex M.
    // (RecordEnsembleUniform is handed real M only.) Small steps, and steps
    // beyond 90 degrees among them.
    const Pulse small(70), large(70, 1e4);
    std::vector<double> B1(29);
    for (std::size_t j = 0; j < B1.size(); ++j)
        B1[j] = 0.8 + 0.02 * double(j);
    for (const Pulse* pulse : {&small, &large}) {
        for (bool uniform : {false, true})
            for (bloch::Index C : {1, 3, 8, 9, 17}) {
                const Pulse& p = *pulse;
                const bloch::Index N = p.steps.grid.N;
                const bloch::SpinArrays spins = mixedSpins(B1.size(), !uniform);
                const Coils coils(spins.n, C);
                const std::vector<std::complex<double>> ref =
                    coilsByHand(p, spins, B1.data(), coils, uniform);
                // The tolerance scales with the largest reference value rather than with each
                // value, because contributions of many spins can cancel and leave a single value
                // near zero.
                double top = 0.0;
                for (const auto& v : ref)
                    top = std::max(top, std::abs(v));
                for (bloch::simd::Isa isa : bloch::simd::kAllIsas) {
                    // Running a set the machine lacks could stop the process, so such sets are
                    // skipped and covered only on machines that have them.
                    if (!bloch::simd::isaSupported(isa))
                        continue;
                    SCOPED_TRACE(testing::Message() << (uniform ? "uniform" : "ensemble")
                                                    << ", C = " << C << ", set " << int(isa));
                    bloch::SpinArrays run = spins;
                    std::vector<double> re(C * N, 0.0), im(C * N, 0.0);
                    if (uniform)
                        bloch::recordEnsembleUniformCoilsInto(re.data(), im.data(), p.steps,
                                                              {0.05, 0.01, 0.9}, coils.S, run, isa);
                    else
                        bloch::recordEnsembleCoilsInto(re.data(), im.data(), p.steps, B1.data(),
                                                       coils.S, run, isa);
                    double worst = 0.0;
                    for (bloch::Index k = 0; k < C * N; ++k)
                        worst = std::max(
                            worst, std::abs(std::complex<double>(re[k], im[k]) - ref[k]));
                    EXPECT_LT(worst, 1e-13 * top);
                    // The spins go through as they do without coils.
                    bloch::SpinArrays plain = spins;
                    // The receive weights affect the signal, not the spins' motion, so unit
                    // weights serve for this comparison. Both runs use the same set, which is why
                    // equality can be exact here. Miy says something only for the ensemble kernel,
                    // as the uniform runs have no complex spins.
                    const std::vector<double> W(spins.n, 1.0);
                    if (uniform)
                        bloch::recordEnsembleUniform(p.steps, {0.05, 0.01, 0.9}, plain, isa);
                    else
                        bloch::recordEnsemble(p.steps, B1.data(), W.data(), plain, isa);
                    EXPECT_EQ(run.Mx, plain.Mx);
                    EXPECT_EQ(run.Miy, plain.Miy);
                }
            }
    }}

TEST(RecordingKernels, ChannelsRecordAlikeInEverySet)
{
    // Two transmit channels, the one weighted row and three coils, before
    // and after every step: every set's lanes against the scalar loop, to
    // rounding (the loop forms each channel's field in polar form).
    const Pulse p(70);
    const bloch::Index N = p.steps.grid.N, n = 29, C = 3;
    std::vector<double> amp2(N), phase2(N);
    for (bloch::Index k = 0; k < N; ++k) {
        // The second channel follows the first three steps ahead, wrapping at the end: k = 69
        // reads step 2, whose amplitude is 0, and gets 15.
        amp2[k] = 0.6 * p.RFamp[(k + 3) % N] + 15.0;
        // This phase falls while the first channel's rises, so the two fields move in and out of
        // step along the pulse.
        phase2[k] = 0.8 - 0.13 * double(k);
    }
    const double* RFamp[2] = {p.RFamp.data(), amp2.data()};
    const double* RFphase[2] = {p.RFphase.data(), phase2.data()};
    std::vector<double> a(2 * n), phi(2 * n), RS(n);
    for (bloch::Index i = 0; i < n; ++i) {
        // Channel values lie spin after spin: spin 3 has entries 6 and 7, with 0.73 and 0.34. The
        // second factor reaches zero at spin 20 and is negative after it.
        a[2 * i] = 0.7 + 0.01 * double(i);
        a[2 * i + 1] = 0.4 - 0.02 * double(i);
        phi[2 * i] = 0.1 * double(i);
        phi[2 * i + 1] = -0.3 + 0.05 * double(i);
        RS[i] = 1.0 - 0.03 * double(i);
    }
    const bloch::ChannelTransmit tx{RFamp, RFphase, 2, a.data(), phi.data()};
    const Coils coils(n, C);
    for (bool uniform : {false, true})
        for (bool withCoils : {false, true}) {
            const bloch::SpinArrays spins = mixedSpins(n, !uniform);
            // RS is passed only to the ensemble kernel without coils. With coils the sensitivities
            // take its place, and the uniform kernel without coils gets neither and records a
            // single row.
            const bloch::ReceiveWeights rx{uniform || withCoils ? nullptr : RS.data(),
                                           withCoils ? coils.S : bloch::ReceiveCoils{}};
            const bloch::Index values = (withCoils ? C : 1) * N;
            const auto run = [&](bloch::simd::Isa isa, bloch::SpinArrays& s,
                                 std::vector<double>& re, std::vector<double>& im) {
                // Both buffers are resized and zeroed for each run, so nothing from an earlier set
                // carries over. The spins passed in are advanced, hence the fresh copy made for
                // each call.
                re.assign(values, 0.0);
                im.assign(values, 0.0);
                if (uniform)
                    bloch::recordEnsembleUniformChannelsInto(re.data(), im.data(), p.steps,
                                                             {0.05, 0.01, 0.9}, tx, rx, s, isa);
                else
                    bloch::recordEnsembleChannelsInto(re.data(), im.data(), p.steps, tx, rx, s,
                                                      isa);
            };
            bloch::SpinArrays ref = spins;
            std::vector<double> refRe, refIm;
            run(kScalar, ref, refRe, refIm);
            for (bloch::simd::Isa isa : bloch::simd::kLaneIsas) {
                if (!bloch::simd::isaSupported(isa))
                    continue;
                SCOPED_TRACE(testing::Message() << (uniform ? "uniform" : "ensemble")
                                                << (withCoils ? ", coils" : "") << ", set "
                                                << int(isa));
                bloch::SpinArrays s = spins;
                std::vector<double> re, im;
                run(isa, s, re, im);
                for (bloch::Index k = 0; k < values; ++k) {
                    // These bounds are absolute. A signal value gathers rounding from 29 spins, so
                    // it is allowed ten times the error of a single spin's Mx below.
                    EXPECT_NEAR(re[k], refRe[k], 1e-12) << "value " << k;
                    EXPECT_NEAR(im[k], refIm[k], 1e-12) << "value " << k;
                }
                for (bloch::Index i = 0; i < n; ++i)
                    EXPECT_NEAR(s.Mx[i], ref.Mx[i], 1e-13) << "spin " << i;
            }
        }
}
