// RecordEnsemble and RecordEnsembleUniform under several transmit channels (a
// 1 x C pulse array, the spins' B1 one complex value per channel) through the
// stand-in host, against SimEnsembleMultiTx: the final spins to the bit, and
// the signal at every sample as the sum of SimEnsembleMultiTx's M over the
// pulse's first k steps; and a file with RF shims against the same channels
// built by hand.

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ensemble_test_support.h"
#include "fixtures.h"
#include "pulseq_corpus.h"
#include "scratch_file.h"

// Each test builds spins and a 1 x 2 pulse array, passes them to a recording gateway and compares
// the two results, the spins after the pulse and the signal, with a reference. The first test
// takes its reference from SimEnsembleMultiTx, run again on ever longer beginnings of the pulse,
// because that gateway gives only the M at the end of a run. The others compare a run with its
// threaded twin, check the error of a malformed call, and set a parsed file against arrays filled
// here. The helpers keep the channels equally long and the spins matched to what each recorder
// uses.
STANDIN_GATEWAY(RecordEnsemble);
STANDIN_GATEWAY(RecordEnsembleUniform);
STANDIN_GATEWAY(SimEnsembleMultiTx);
STANDIN_GATEWAY(ReadPulseq);

using namespace fixtures;

namespace {

using Complex = std::complex<double>;

// Spins with two complex channel sensitivities each, every value different.
std::vector<Spin> twoChannelSpins(std::size_t n)
{
    // n must be at least 2, because spins[1] is changed after the loop.
    std::vector<Spin> spins(n);
    for (std::size_t i = 0; i < n; ++i) {
        Spin& s = spins[i];
        const double u = static_cast<double>(i);
        s.r = {0.3 * std::sin(u) - 0.1, 0.2 - 0.1 * std::cos(1.3 * u), 0.04 * u};
        s.M = {0.1 * std::cos(u), 0.4 - 0.02 * u, 1.0 - 0.01 * u};
        s.cs = 12.0 * std::sin(0.7 * u) - 3.0;
        // The two remainders give each mix of finite and infinite relaxation: spin index 2 has
        // only T1 infinite, 3 only T2, and 7 both, since 7 % 5 = 2 and 7 % 4 = 3.
        s.T1 = i % 5 == 2 ? kInf : 0.01 + 0.004 * u;
        s.T2 = i % 4 == 3 ? kInf : 0.003 + 0.001 * u;
        s.M0 = 1.0 + 0.01 * u;
        // One entry per transmit channel, real parts here and imaginary parts in B1i. A pulse
        // array of two elements needs both entries.
        s.B1 = {0.6 + 0.01 * u, -0.4 + 0.02 * u};
        s.B1i = {0.3 * std::sin(u), 0.5 - 0.01 * u};
        s.B0 = 3.0 - 0.2 * u;
        s.RS = 1.0 - 0.02 * u;
    }
    spins[1].B1i = {0.0, 0.0};  // real sensitivities: a negative one has phase pi
    return spins;
}

// Two channels of different waveforms on one grid (element 1 the gradients).
std::vector<Pulse> twoChannels(int N, double tp)
{
    const Pulse a = shapedPulse(N, tp);
    Pulse b = phaseTurned(a, 0.8);
    // The second channel's amplitude is the first one's read five steps ahead, wrapped at N,
    // scaled and given a ripple. With N = 40, step 38 reads index 43 % 40 = 3. The channels are
    // thus not multiples of each other, and swapping or merging them changes the result.
    for (int k = 0; k < N; ++k)
        b.RFamp[k] = 0.7 * a.RFamp[(k + 5) % N] + 20.0 * std::cos(0.3 * k);
    return {a, b};
}

// Cuts each channel to the same k steps, so the shortened channels still share one grid.
std::vector<Pulse> firstStepsOf(const std::vector<Pulse>& channels, int k)
{
    std::vector<Pulse> out;
    for (const Pulse& p : channels)
        out.push_back(firstSteps(p, k));
    return out;
}

// SimEnsembleMultiTx's M of every spin after the first k steps.
std::vector<std::vector<double>> multiTxM(const std::vector<Spin>& spins,
                                          const std::vector<Pulse>& channels, int k)
{
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseArray(firstStepsOf(channels, k));
    const standin::CallResult sim =
        standin::call(mexFunction_SimEnsembleMultiTx, 1, {s.get(), p.get()});
    // EXPECT and not ASSERT, because gtest's ASSERT macros return void and this function returns a
    // value.
    EXPECT_TRUE(sim.ok()) << sim.id << ": " << sim.message;
    std::vector<std::vector<double>> M;
    for (std::size_t j = 0; j < spins.size(); ++j)
        M.push_back(fieldValues(sim.results[0], j, "M"));
    return M;
}

// k is a zero-based linear index in column-major order. An array without an imaginary part gives
// an empty im, which is read as zero.
Complex valueAt(const mxArray* a, std::size_t k)
{
    const std::vector<double> re = standin::realValues(a), im = standin::imagValues(a);
    return {re[k], im.empty() ? 0.0 : im[k]};
}

// The uniform recorder's spins as SimEnsembleMultiTx sees them.
std::vector<Spin> asUniform(std::vector<Spin> spins, double T1, double T2, double M0)
{
    // The spins come in by value, so the caller's keep their own constants. B0 is set to zero
    // because the uniform recorder is expected to ignore the field, though the spins handed to it
    // still carry one.
    for (Spin& s : spins) {
        s.T1 = T1;
        s.T2 = T2;
        s.M0 = M0;
        s.B0 = 0.0;
    }
    return spins;
}

}  // namespace

TEST(RecordChannels, TwoChannelsRecordAsSimEnsembleMultiTxSteps)
{
    // dt = 2^-12 s: the first k steps of the pulse are steps of the same dt.
    // RecordEnsemble's signal(k) sums RS*(Mx + i*My) after k - 1 steps,
    // RecordEnsembleUniform's sums Mx + i*My after k steps; with coils,
    // S(c, j) in place of RS.
    const int N = 40;
    // A power of two times a small integer is exact in binary, so N * dt and k * dt hold no
    // rounding that could make the step of a shortened pulse differ.
    const double dt = std::ldexp(1.0, -12);
    const std::vector<Pulse> channels = twoChannels(N, N * dt);
    const std::vector<Spin> spins = twoChannelSpins(29);
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseArray(channels);
    const standin::Array T1 = standin::scalar(0.02), T2 = standin::scalar(0.006),
                         M0 = standin::scalar(1.2);
    // Three coils against two transmit channels, so that code mixing up the two counts cannot
    // pass.
    const std::size_t C = 3;
    std::vector<double> Sre(C * spins.size()), Sim(C * spins.size());
    // S has one row per coil and one column per spin, stored by columns: coil c of spin j is at j
    // * C + c, so coil 1 of spin 2 is at 7.
    for (std::size_t k = 0; k < Sre.size(); ++k) {
        Sre[k] = std::cos(0.9 * double(k) + 0.1);
        Sim[k] = std::sin(1.7 * double(k));
    }
    const standin::Array S = standin::complexArray({C, spins.size()}, Sre, Sim);
    const standin::Array receive = standin::text("Receive");

    const standin::CallResult rec =
        standin::call(mexFunction_RecordEnsemble, 2, {s.get(), p.get()});
    const standin::CallResult recCoils = standin::call(
        mexFunction_RecordEnsemble, 2, {s.get(), p.get(), receive.get(), S.get()});
    const standin::CallResult uni = standin::call(
        mexFunction_RecordEnsembleUniform, 2, {s.get(), p.get(), T1.get(), T2.get(), M0.get()});
    const standin::CallResult uniCoils = standin::call(
        mexFunction_RecordEnsembleUniform, 2,
        {s.get(), p.get(), T1.get(), T2.get(), M0.get(), receive.get(), S.get()});
    // The checks below index into results, so a failed call has to end the test here.
    for (const standin::CallResult* r : {&rec, &recCoils, &uni, &uniCoils})
        ASSERT_TRUE(r->ok()) << r->id << ": " << r->message;
    EXPECT_EQ(mxGetM(rec.results[1]), 1u);
    EXPECT_EQ(mxGetN(rec.results[1]), static_cast<std::size_t>(N));
    EXPECT_EQ(mxGetM(recCoils.results[1]), C);

    // The final spins are SimEnsembleMultiTx's, to the bit.
    const std::vector<std::vector<double>> final = multiTxM(spins, channels, N);
    // The constants must equal the scalars T1, T2 and M0 passed to the uniform recorder above, or
    // the comparison to the bit fails.
    const std::vector<Spin> uniformSpins = asUniform(spins, 0.02, 0.006, 1.2);
    const std::vector<std::vector<double>> finalUniform = multiTxM(uniformSpins, channels, N);
    for (std::size_t j = 0; j < spins.size(); ++j) {
        EXPECT_EQ(fieldValues(rec.results[0], j, "M"), final[j]) << "spin " << j + 1;
        // Receive coils weight only the signal, so the spins must come out the same with and
        // without them.
        EXPECT_EQ(fieldValues(recCoils.results[0], j, "M"), final[j]) << "spin " << j + 1;
        EXPECT_EQ(fieldValues(uni.results[0], j, "M"), finalUniform[j]) << "spin " << j + 1;
    }

    // The first samples, some in the middle, three on both sides of 32, and the last. At N - 1 the
    // uniform reference runs the whole pulse of 40 steps.
    for (int k : {0, 1, 2, 17, 31, 32, 33, N - 1}) {
        SCOPED_TRACE(testing::Message() << "k = " << k);
        // With k counted from zero, RecordEnsemble's element k is the state before step k and the
        // uniform recorder's the state after it, hence k steps here and k + 1 below. At k = 0 the
        // first reference is the initial M.
        const std::vector<std::vector<double>> before = multiTxM(spins, channels, k);
        const std::vector<std::vector<double>> after = multiTxM(uniformSpins, channels, k + 1);
        Complex rs = 0.0, plain = 0.0;
        std::vector<Complex> coils(C, 0.0), coilsAfter(C, 0.0);
        for (std::size_t j = 0; j < spins.size(); ++j) {
            const Complex m(before[j][0], before[j][1]), ma(after[j][0], after[j][1]);
            rs += spins[j].RS * m;
            plain += ma;
            for (std::size_t c = 0; c < C; ++c) {
                // The sensitivity multiplies M as it stands, without conjugation and without RS.
                coils[c] += Complex(Sre[j * C + c], Sim[j * C + c]) * m;
                coilsAfter[c] += Complex(Sre[j * C + c], Sim[j * C + c]) * ma;
            }
        }
        // A tolerance, not equality: the recorder may add the spins in another order than this
        // loop, and the sums then differ by rounding.
        EXPECT_LT(std::abs(valueAt(rec.results[1], k) - rs), 1e-12);
        EXPECT_LT(std::abs(valueAt(uni.results[1], k) - plain), 1e-12);
        for (std::size_t c = 0; c < C; ++c) {
            // The coil signal is C x N, so the coils of one sample lie together: sample 17, coil 2
            // is at 17 * 3 + 2 = 53.
            EXPECT_LT(std::abs(valueAt(recCoils.results[1], k * C + c) - coils[c]), 1e-12);
            EXPECT_LT(std::abs(valueAt(uniCoils.results[1], k * C + c) - coilsAfter[c]), 1e-12);
        }
    }
}

TEST(RecordChannels, OneThreadOrSeveralGiveTheSameBits)
{
    const std::vector<Spin> spins = twoChannelSpins(1300);  // several chunks
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseArray(twoChannels(400, 2e-3));
    const standin::Array threads = standin::text("Threads"), three = standin::scalar(3);
    const standin::Array T1 = standin::scalar(0.02), T2 = standin::scalar(0.006),
                         M0 = standin::scalar(1.2);
    // Entry g holds the arguments for gateways[g], so both lists must keep the same order. They
    // are bare pointers, and the arrays above have to outlive them.
    const std::vector<std::vector<const mxArray*>> calls = {
        {s.get(), p.get()}, {s.get(), p.get(), T1.get(), T2.get(), M0.get()}};
    const standin::Gateway gateways[] = {mexFunction_RecordEnsemble,
                                         mexFunction_RecordEnsembleUniform};
    for (int g = 0; g < 2; ++g) {
        const standin::CallResult one = standin::call(gateways[g], 2, calls[g]);
        // A copy, so the option pair is added to this call alone and the run before it stays
        // without "Threads".
        std::vector<const mxArray*> args = calls[g];
        args.insert(args.end(), {threads.get(), three.get()});
        const standin::CallResult many = standin::call(gateways[g], 2, args);
        ASSERT_TRUE(one.ok()) << one.message;
        ASSERT_TRUE(many.ok()) << many.message;
        // The MEX API is not thread-safe, so the run with several threads must leave this flag
        // unset.
        EXPECT_FALSE(many.calledOffThread);
        // Exact equality: the signal is a sum over all spins, and its rounding would change if the
        // order of adding depended on the number of threads.
        EXPECT_EQ(standin::realValues(one.results[1]), standin::realValues(many.results[1]));
        EXPECT_EQ(standin::imagValues(one.results[1]), standin::imagValues(many.results[1]));
        EXPECT_TRUE(standin::deepEqual(one.results[0], many.results[0]));
    }
}

TEST(RecordChannels, ABadChannelOrTooFewB1ValuesAreRefused)
{
    std::vector<Spin> spins = twoChannelSpins(3);
    std::vector<Pulse> channels = twoChannels(8, 1e-3);
    const standin::Array s = spinArray(spins);
    // Five phases for eight steps. Only the second element is damaged, which shows that elements
    // after the first are checked too; the message counts from one, hence "pulse 2".
    channels[1].RFphase.resize(5);
    const standin::Array shortPhase = pulseArray(channels);
    const standin::CallResult a =
        standin::call(mexFunction_RecordEnsemble, 2, {s.get(), shortPhase.get()});
    expectRejected(a, "RecordEnsemble:tooShort", {"pulse 2", "RFphase"});
    // One B1 value where two channels need two. B1i is emptied as well, so that no imaginary part
    // of the old length remains; index 2 is reported as "spin 3".
    spins[2].B1 = {0.5};
    spins[2].B1i = {};
    const standin::Array oneB1 = spinArray(spins);
    const standin::Array p = pulseArray(twoChannels(8, 1e-3));
    // The temporary scalars live until the end of this full expression, so their pointers stay
    // valid throughout the call.
    const standin::CallResult b = standin::call(mexFunction_RecordEnsembleUniform, 2,
                                                {oneB1.get(), p.get(), standin::scalar(1).get(),
                                                 standin::scalar(1).get(),
                                                 standin::scalar(1).get()});
    expectRejected(b, "RecordEnsembleUniform:tooShort", {"spin 3", "B1"});
}

// A file with RF shims, read by ReadPulseq (a 1 x 2 pulse), records as the
// same two channels built by hand from the file's design (a 500 Hz hard
// pulse of 100 us, phase 0.25 rad in the file, reversed on reading, each
// block's shim; the z trapezoid of the first block at the steps' centres).
TEST(RecordChannels, AShimmedFileRecordsAsAHandBuiltTwoChannelPulse)
{
    const pulseq_corpus::Shims d;
    const fixtures::ScratchFile file("record_shims_", pulseq_corpus::shims(d));
    const standin::Array path = standin::text(file.path());
    const standin::CallResult read = standin::call(mexFunction_ReadPulseq, 1, {path.get()});
    ASSERT_TRUE(read.ok()) << read.message;
    ASSERT_EQ(mxGetNumberOfElements(read.results[0]), 2u);

    // Steps of 1 us: three RF pulses of 100 steps start at 0, 150 and 250, and the last one ends
    // exactly at 350. RF is zero from 100 to 149.
    const std::size_t N = 350;
    std::vector<Pulse> hand(2);
    for (int c = 0; c < 2; ++c) {
        Pulse& p = hand[c];
        p.tp = N * 1e-6;
        for (auto* w : {&p.RFamp, &p.RFphase, &p.Gx, &p.Gy, &p.Gz})
            w->assign(N, 0.0);
        // The middle block carries no shim, so its weight is 1 and its phase shift 0. The file's
        // two shims belong to the first and third blocks.
        const double weight[3] = {d.mag[0][c], 1.0, d.mag[1][c]};
        const double shift[3] = {d.phase[0][c], 0.0, d.phase[1][c]};
        const std::size_t starts[3] = {0, 150, 250};
        for (std::size_t k = 0; k < 100; ++k) {
            for (int b = 0; b < 3; ++b) {
                p.RFamp[starts[b] + k] = d.amp * weight[b];
                p.RFphase[starts[b] + k] = -(0.25 + shift[b]);
            }
            // Ramps of 20 us around a flat top, taken at the middle of each step: k = 0 gives 800
            // * 0.5 / 20 = 20, k = 19 gives 780, k = 20 the full 800, and k = 99 is 20 again.
            const double t = k + 0.5;  // us
            p.Gz[k] = 800 * (t < 20 ? t / 20 : t < 80 ? 1 : (100 - t) / 20);
        }
    }
    std::vector<Spin> spins(5);
    for (std::size_t j = 0; j < spins.size(); ++j) {
        // The spins lie along z from -4 mm to 4 mm, as z is the only axis with a gradient.
        // Subtracting 2.0 makes the difference a double; an unsigned one would wrap for j below 2.
        spins[j].r = {0, 0, (j - 2.0) * 2e-3};
        spins[j].B1 = {0.9 + 0.05 * j, 0.4};
        spins[j].B1i = {0.1, -0.7 + 0.1 * j};
        spins[j].cs = 30.0 * j;
        spins[j].T2 = 0.01;
        spins[j].RS = 1.0 - 0.1 * j;
    }
    const standin::Array s = spinArray(spins);
    const standin::Array built = pulseArray(hand);
    const standin::Array receive = standin::text("Receive");
    // Two coils by five spins, stored by columns: spin 0 has sensitivities 1 and 0.5 + 0.4i.
    const standin::Array S =
        standin::complexArray({2, 5}, {1, 0.5, -0.2, 0.9, 0.3, 0.3, 0.8, -1, 0, 2},
                              {0, 0.4, 0.7, -0.1, 0.2, 0.6, -0.5, 0.1, 1, 0});
    for (bool coils : {false, true}) {
        SCOPED_TRACE(coils ? "two coils" : "RS");
        std::vector<const mxArray*> fromFile{s.get(), read.results[0]};
        std::vector<const mxArray*> byHand{s.get(), built.get()};
        if (coils) {
            fromFile.insert(fromFile.end(), {receive.get(), S.get()});
            byHand.insert(byHand.end(), {receive.get(), S.get()});
        }
        const standin::CallResult got = standin::call(mexFunction_RecordEnsemble, 2, fromFile);
        const standin::CallResult want = standin::call(mexFunction_RecordEnsemble, 2, byHand);
        ASSERT_TRUE(got.ok()) << got.id << ": " << got.message;
        ASSERT_TRUE(want.ok()) << want.id << ": " << want.message;
        // Equal sizes are needed before the loop, which indexes both signals by the size of one.
        ASSERT_EQ(mxGetNumberOfElements(got.results[1]), mxGetNumberOfElements(want.results[1]));
        for (std::size_t k = 0; k < mxGetNumberOfElements(want.results[1]); ++k)
            EXPECT_LT(std::abs(valueAt(got.results[1], k) - valueAt(want.results[1], k)), 1e-12)
                << "value " << k;
        for (std::size_t j = 0; j < spins.size(); ++j) {
            const std::vector<double> a = fieldValues(got.results[0], j, "M");
            const std::vector<double> b = fieldValues(want.results[0], j, "M");
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(a[i], b[i], 1e-12) << "spin " << j << " axis " << i;
        }
        // The spins were turned, and the signal is no mere zero.
        EXPECT_GT(std::abs(valueAt(want.results[1], 120)), 0.1);
    }
}
