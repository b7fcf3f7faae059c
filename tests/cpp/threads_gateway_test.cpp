// Every function that takes spins, on several threads through the stand-in
// host, which notes any use of its API from a thread other than the caller's:
// the workers must not touch the host, nothing may leak, the arguments stay
// as they were, and the results (signals included) equal those of the plain
// call to the bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ensemble_test_support.h"
#include "gateways.h"
#include "random_ensemble.h"

namespace {

using namespace fixtures;

// A spin table of n columns, 12 + C rows, values that vary from spin to spin.
standin::Array spinTable(mwSize n, mwSize C)
{
    // Rows 0-2 hold r, 3-5 M, then cs, T1, T2 and M0, then C rows of B1, and last B0 and RS. With
    // C = 1 that makes 13 rows with B0 in row 11; with C = 2 it makes 14 and B0 moves to row 12.
    const mwSize rows = 12 + C;
    std::vector<double> v(rows * n);
    for (mwSize j = 0; j < n; ++j) {
        // Values are stored column by column, so spin j starts at index j * rows; with 13 rows,
        // spin 2 starts at 26.
        double* c = &v[j * rows];
        // The values depend on j alone, so two calls with the same sizes build the same table.
        // Neighbouring spins differ, which makes a result stored at the wrong spin show up in the
        // comparisons.
        const double t = 0.37 * j;
        c[0] = std::sin(t); c[1] = std::cos(1.3 * t); c[2] = 0.5 * std::sin(0.7 * t);
        c[3] = 0.1 * std::cos(t); c[4] = 0.2 * std::sin(t); c[5] = 0.9;
        c[6] = 30.0 * std::sin(2.1 * t);
        // T2 stays between 0.03 and 0.05 whatever j is, so it is positive and below T1 = 0.8. The
        // table is therefore free of the negative times that the tests further down plant by hand
        // to get an outOfRange error.
        c[7] = 0.8; c[8] = 0.04 + 0.01 * std::cos(t); c[9] = 1.0;
        for (mwSize ch = 0; ch < C; ++ch)
            c[10 + ch] = 1.0 + 0.1 * std::sin(t + ch);
        c[10 + C] = 4.0 * std::cos(t);
        c[11 + C] = 1.0 + 0.2 * std::sin(3.0 * t);
    }
    return standin::realArray({rows, n}, v);
}

// One gateway with what it takes to call it. results is the number of outputs to ask for, and
// channels is the C passed to spinTable. The pointers in extra are borrowed, so the arrays behind
// them must outlive the case.
struct Case {
    const char* name;
    standin::Gateway gateway;
    int results;
    mwSize channels;
    std::vector<const mxArray*> extra;  // after the spins
};

// Imaginary parts go after the real ones, so one vector comparison covers both. A real array and a
// complex one with equal real parts come out with different lengths and so compare unequal. The
// shape is not kept: a 2 x 3 and a 3 x 2 array with the same values look alike.
std::vector<double> valuesOf(const mxArray* a)
{
    const double* re = mxGetPr(a);
    std::vector<double> v(re, re + mxGetNumberOfElements(a));
    if (mxIsComplex(a))
        v.insert(v.end(), mxGetPi(a), mxGetPi(a) + mxGetNumberOfElements(a));
    return v;
}

TEST(Threads, WorkersNeverCallTheHostAndEveryResultIsTheSameToTheBit)
{
    const Pulse p = shapedPulse(2048);  // 512 spins a chunk
    const standin::Array pulse = pulseStruct(p);
    // The two pulses go with the case that has channels = 2, whose table gets 14 rows, two of them
    // B1. The phase turn keeps the two channels from being equal.
    const standin::Array pulses = pulseArray({p, phaseTurned(p, 0.5)});
    const standin::Array T1 = standin::scalar(0.5), T2 = standin::scalar(0.05),
                         M0 = standin::scalar(1.0);
    const standin::Array threadsName = standin::text("Threads");
    const standin::Array progressName = standin::text("progress");
    const standin::Array on = standin::scalar(1.0);
    // Receive coils: sensitivities of the 1500 spins to three coils.
    std::vector<double> Sre(3 * 1500), Sim(3 * 1500);
    // S is 3 x 1500 stored by columns, so k runs through the coils of one spin before the next
    // spin: k = 4 is coil 1 of spin 1, both counted from 0. Real and imaginary parts use different
    // factors, so magnitude and phase both vary.
    for (std::size_t k = 0; k < Sre.size(); ++k) {
        Sre[k] = std::cos(0.77 * double(k));
        Sim[k] = std::sin(1.31 * double(k) + 0.2);
    }
    const standin::Array receive = standin::text("Receive");
    const standin::Array S = standin::complexArray({3, 1500}, Sre, Sim);
    // extra holds the positional arguments after the spins first and the Receive pair last, so for
    // RecordEnsembleUniform the pair follows T1, T2 and M0.
    const Case cases[] = {
        {"SimEnsemble", mexFunction_SimEnsemble, 1, 1, {pulse.get()}},
        {"SimEnsembleComplex", mexFunction_SimEnsembleComplex, 1, 1, {pulse.get()}},
        {"SimEnsembleMultiTx", mexFunction_SimEnsembleMultiTx, 1, 2, {pulses.get()}},
        {"SimEnsembleIdeal", mexFunction_SimEnsembleIdeal, 1, 1, {pulse.get()}},
        {"RecordEnsemble", mexFunction_RecordEnsemble, 2, 1, {pulse.get()}},
        {"RecordEnsembleUniform", mexFunction_RecordEnsembleUniform, 2, 1,
         {pulse.get(), T1.get(), T2.get(), M0.get()}},
        {"RecordPrecession", mexFunction_RecordPrecession, 3, 1, {pulse.get()}},
        {"RecordEnsemble, three coils", mexFunction_RecordEnsemble, 2, 1,
         {pulse.get(), receive.get(), S.get()}},
        {"RecordEnsembleUniform, three coils", mexFunction_RecordEnsembleUniform, 2, 1,
         {pulse.get(), T1.get(), T2.get(), M0.get(), receive.get(), S.get()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::Array spins = spinTable(1500, c.channels);  // 2 chunks and a part
        // args holds plain pointers: spins and the arrays behind c.extra own the data and have to
        // live through the calls below.
        std::vector<const mxArray*> args{spins.get()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // The reference is a call without options. If it fails there is nothing to compare with,
        // so the test stops here.
        standin::CallResult plain = standin::call(c.gateway, c.results, args);
        ASSERT_TRUE(plain.ok()) << plain.id << ": " << plain.message;
        // 7 does not divide the 1500 spins, so an even split among the threads is impossible
        // there.
        for (double n : {0.0, 1.0, 2.0, 3.0, 7.0}) {
            const standin::Array threads = standin::scalar(n);
            std::vector<const mxArray*> withThreads = args;
            // The options go behind the positional arguments as name and value pairs. The
            // reference had neither of them, so equal results also show that switching progress on
            // changes no value.
            withThreads.insert(withThreads.end(), {threadsName.get(), threads.get(),
                                                   progressName.get(), on.get()});
            standin::CallResult out = standin::call(c.gateway, c.results, withThreads);
            EXPECT_TRUE(out.ok()) << n << " threads: " << out.id << ": " << out.message;
            EXPECT_FALSE(out.calledOffThread) << n << " threads";
            // This must stop the test on a mismatch, because the loop below uses the index of one
            // list in the other.
            ASSERT_EQ(out.results.size(), plain.results.size());
            // The vectors are compared with ==, without a tolerance. A NaN is unequal to itself,
            // so a NaN in a result fails the test even when both calls give it.
            for (std::size_t r = 0; r < out.results.size(); ++r)
                EXPECT_EQ(valuesOf(out.results[r]), valuesOf(plain.results[r]))
                    << n << " threads, result " << r + 1;
        }
    }
}

// The same with diffusing spins: a table with the rows of v (0) and D (some
// spins 0) and a seed. Every function walks the spins the same way on every
// thread count, and the seed is what it walks by.
TEST(Threads, DiffusingSpinsWalkTheSameOnEveryThreadCount)
{
    const Pulse p = shapedPulse(2048);  // 512 spins a chunk
    const standin::Array pulse = pulseStruct(p);
    const standin::Array T1 = standin::scalar(0.5), T2 = standin::scalar(0.05),
                         M0 = standin::scalar(1.0);
    const standin::Array threadsName = standin::text("Threads");
    const standin::Array seedName = standin::text("Seed");
    const standin::Array seed = standin::scalar(9.0);
    // The same seed, 9, as an int32 instead of a double. The walk must depend on the value of the
    // seed and not on its class.
    const standin::Array intSeed = standin::zeros({1, 1}, mxINT32_CLASS);
    static_cast<std::int32_t*>(mxGetData(intSeed.get()))[0] = 9;
    const standin::Array otherSeed = standin::scalar(10.0);
    const Case cases[] = {
        {"SimEnsemble", mexFunction_SimEnsemble, 1, 1, {pulse.get()}},
        {"SimEnsembleComplex", mexFunction_SimEnsembleComplex, 1, 1, {pulse.get()}},
        {"SimEnsembleIdeal", mexFunction_SimEnsembleIdeal, 1, 1, {pulse.get()}},
        {"RecordEnsemble", mexFunction_RecordEnsemble, 2, 1, {pulse.get()}},
        {"RecordEnsembleUniform", mexFunction_RecordEnsembleUniform, 2, 1,
         {pulse.get(), T1.get(), T2.get(), M0.get()}},
        {"RecordPrecession", mexFunction_RecordPrecession, 3, 1, {pulse.get()}},
    };
    const mwSize n = 1500;
    const standin::Array still = spinTable(n, 1);
    // v is the 13-row table of one channel as a flat copy; walking starts empty and takes the
    // taller table.
    std::vector<double> v(mxGetPr(still.get()), mxGetPr(still.get()) + 13 * n), walking;
    for (mwSize j = 0; j < n; ++j) {
        // Four rows cannot be appended to a table stored by columns in one piece, so it is rebuilt
        // spin by spin: 13 old values, then three zeros for v and one D, 17 in all.
        walking.insert(walking.end(), v.begin() + j * 13, v.begin() + (j + 1) * 13);
        // Spins 0, 5, 10 and so on get D = 0, which makes 300 of the 1500 stand still among 1200
        // that diffuse.
        walking.insert(walking.end(), {0.0, 0.0, 0.0, j % 5 == 0 ? 0.0 : 1e-6});
    }
    const standin::Array spins = standin::realArray({17, n}, walking);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const mxArray*> args{spins.get()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        std::vector<const mxArray*> seeded = args;
        seeded.insert(seeded.end(), {seedName.get(), seed.get()});
        // Unlike in the test above, the reference needs an option too: without the common seed the
        // walks would have no reason to agree.
        standin::CallResult plain = standin::call(c.gateway, c.results, seeded);
        ASSERT_TRUE(plain.ok()) << plain.id << ": " << plain.message;
        for (double t : {0.0, 2.0, 7.0}) {
            const standin::Array threads = standin::scalar(t);
            std::vector<const mxArray*> withThreads = args;
            // At 2 threads the seed is passed as int32, at 0 and 7 as double, so this one loop
            // checks both the thread count and the class of the seed against the same reference.
            withThreads.insert(withThreads.end(), {threadsName.get(), threads.get(),
                                                   seedName.get(), t == 2.0 ? intSeed.get()
                                                                            : seed.get()});
            standin::CallResult out = standin::call(c.gateway, c.results, withThreads);
            EXPECT_TRUE(out.ok()) << t << " threads: " << out.id << ": " << out.message;
            EXPECT_FALSE(out.calledOffThread) << t << " threads";
            for (std::size_t r = 0; r < out.results.size(); ++r)
                EXPECT_EQ(valuesOf(out.results[r]), valuesOf(plain.results[r]))
                    << t << " threads, result " << r + 1;
        }
        // Seed 10 in place of 9 has to change the spins. Without this check, a function that
        // ignored the seed or D would pass the equalities above.
        std::vector<const mxArray*> other = args;
        other.insert(other.end(), {seedName.get(), otherSeed.get()});
        standin::CallResult walkedElse = standin::call(c.gateway, c.results, other);
        ASSERT_TRUE(walkedElse.ok());
        EXPECT_NE(valuesOf(walkedElse.results[0]), valuesOf(plain.results[0]));
    }
}

TEST(Threads, ASeedIsAWholeNumberBelowTwoToThe53)
{
    const Pulse p = shapedPulse(16);
    const standin::Array pulse = pulseStruct(p);
    const standin::Array spins = spinTable(3, 1);
    const standin::Array name = standin::text("Seed");
    // negative and huge are not const because they are moved into the array below.
    standin::Array negative = standin::zeros({1, 1}, mxINT8_CLASS);
    static_cast<std::int8_t*>(mxGetData(negative.get()))[0] = -1;
    standin::Array huge = standin::zeros({1, 1}, mxUINT64_CLASS);
    // 2^53 + 1 has no double of its own, its neighbours being 2^53 and 2^53 + 2, so the value has
    // to be written as a 64-bit integer.
    static_cast<std::uint64_t*>(mxGetData(huge.get()))[0] = (std::uint64_t(1) << 53) + 1;
    // 9007199254740992 is 2^53 itself, one above the largest seed accepted. The others are refused
    // for their sign, a fraction, NaN, a second element, their class or an imaginary part.
    const standin::Array bad[] = {standin::scalar(-1.0), standin::scalar(0.5),
                                  standin::scalar(9007199254740992.0), standin::scalar(NAN),
                                  standin::row({1.0, 2.0}), standin::text("a"),
                                  standin::zeros({1, 1}, mxLOGICAL_CLASS),
                                  standin::complexArray({1, 1}, {1.0}, {1.0}),
                                  std::move(negative), std::move(huge)};
    for (const standin::Array& value : bad) {
        // The value comes after the spins, the pulse and the option name, which is why the message
        // below speaks of argument 4.
        const standin::CallResult out =
            standin::call(mexFunction_SimEnsemble, 1, {spins.get(), pulse.get(), name.get(),
                                                       value.get()});
        ASSERT_TRUE(out.failed);
        EXPECT_EQ(out.id, "SimEnsemble:badOption");
        EXPECT_NE(out.message.find("argument 4 ('Seed') must be a whole number from 0 to "
                                   "2^53 - 1"),
                  std::string::npos)
            << out.message;
        EXPECT_EQ(out.leaked, 0);
    }
}

TEST(Threads, ABadValueInALateChunkIsReportedAtTheLowestBadSpin)
{
    const Pulse p = shapedPulse(2048);  // 96 spins a chunk: 4000 spins make 42
    const standin::Array pulse = pulseStruct(p);
    const standin::Array threadsName = standin::text("Threads");
    // Values set in the table, (spin, row) from 0 (row 7 is T1, row 8 T2,
    // row 10 B1: 1e307 takes B1*RFamp beyond the largest double in step 1),
    // and what the message names: the lowest bad spin, T1 before T2 in one
    // spin, and a value refused on reading before any step no double can
    // take, as when every spin was read before the run.
    struct Bad {
        mwSize spin, row;
        double value;
    };
    // This Case hides the one at namespace level for the rest of the test. reason is the part of
    // the error id after the colon; named is a piece of the message, not the whole.
    struct Case {
        std::vector<Bad> bad;
        const char* reason;
        const char* named;
    };
    // Messages count from 1 and the table from 0: spin 3700 with row 7 is reported as spin 3701,
    // row 8. In the third case T2 is planted before T1 in the same spin, yet T1 must be named.
    const Case cases[] = {
        {{{3700, 7, -1}}, "outOfRange", "spin 3701: row 8 (T1) is -1"},
        {{{3600, 8, -1}, {1100, 7, -1}}, "outOfRange", "spin 1101: row 8 (T1) is -1"},
        {{{2000, 8, -1}, {2000, 7, -1}}, "outOfRange", "spin 2001: row 8 (T1) is -1"},
        {{{3999, 7, -1}, {1500, 8, -1}}, "outOfRange", "spin 1501: row 9 (T2) is -1"},
        {{{3800, 10, 1e307}, {2500, 10, 1e307}}, "outOfRange", "spin 2501, step 1: B1*RFamp"},
        {{{1000, 10, 1e307}, {3700, 7, -1}}, "outOfRange", "spin 3701: row 8 (T1) is -1"},
    };
    const std::pair<const char*, standin::Gateway> gateways[] = {
        {"SimEnsemble", mexFunction_SimEnsemble}, {"RecordEnsemble", mexFunction_RecordEnsemble}};
    for (const auto& [name, gateway] : gateways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.named);
            const standin::Array spins = spinTable(4000, 1);
            // A fresh table is spoiled for each case. Spin 3700, row 7 is element 3700 * 13 + 7 =
            // 48107; the 13 holds for one channel only.
            for (const Bad& b : c.bad)
                mxGetPr(spins.get())[b.spin * 13 + b.row] = b.value;
            // Keeps the message of the run on one thread, which the runs on 2, 3 and 7 threads
            // must repeat word for word, whichever thread meets a bad value first.
            std::string first;
            for (double n : {1.0, 2.0, 3.0, 7.0}) {
                const standin::Array threads = standin::scalar(n);
                standin::CallResult out = standin::call(
                    gateway, 1, {spins.get(), pulse.get(), threadsName.get(), threads.get()});
                ASSERT_TRUE(out.failed) << n << " threads";
                EXPECT_EQ(out.id, std::string(name) + ":" + c.reason);
                EXPECT_NE(out.message.find(c.named), std::string::npos) << out.message;
                EXPECT_TRUE(out.results.empty());
                EXPECT_EQ(out.leaked, 0) << n << " threads";
                EXPECT_FALSE(out.calledOffThread) << n << " threads";
                EXPECT_FALSE(out.argsModified) << n << " threads";
                if (first.empty())
                    first = out.message;
                EXPECT_EQ(out.message, first) << n << " threads";
            }
        }
    }
}

// A large coherent ensemble, n identical spins: every recorder's signal is
// the same to the bit on every thread count, and near n times the signal of
// one spin, no farther than chunks of 1024 spins summed in spin order and
// added one after the other would be (a sum of all n in spin order strays
// a hundred times as far).
TEST(Threads, ALargeCoherentEnsembleRecordsTheSameOnEveryThreadCount)
{
    const mwSize n = 100000;
    const int N = 200;
    // The fixed seed gives the same pulse on each run with the same standard library.
    std::mt19937 gen(4);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Pulse p{2e-3, {}, {}, {}, {}, {}};
    for (int k = 0; k < N; ++k) {
        p.RFamp.push_back(500.0 * u(gen));
        p.RFphase.push_back(3.0 * u(gen));
        p.Gx.push_back(100.0 * u(gen));
        p.Gy.push_back(100.0 * u(gen));
        p.Gz.push_back(100.0 * u(gen));
    }
    const standin::Array pulse = pulseStruct(p);
    const standin::Array T1 = standin::scalar(1.0), T2 = standin::scalar(0.1),
                         M0 = standin::scalar(1.0);
    // r, M, cs, T1, T2, M0, B1, B0, RS
    const double spin[13] = {0.3, -0.2, 0.1, 0.6, 0.0, 0.8, 40.0, 1.0, 0.1, 1.0, 1.0, 0.0, 1.0};
    // Repeats the one spin count times, so the table for one spin and the large one hold the same
    // columns.
    const auto table = [&](mwSize count) {
        std::vector<double> v;
        for (mwSize j = 0; j < count; ++j)
            v.insert(v.end(), spin, spin + 13);
        return standin::realArray({13, count}, v);
    };
    const standin::Array one = table(1), many = table(n);
    const standin::Array threadsName = standin::text("Threads");
    const Case cases[] = {
        {"RecordEnsemble", mexFunction_RecordEnsemble, 2, 1, {pulse.get()}},
        {"RecordEnsembleUniform", mexFunction_RecordEnsembleUniform, 2, 1,
         {pulse.get(), T1.get(), T2.get(), M0.get()}},
        {"RecordPrecession", mexFunction_RecordPrecession, 3, 1, {pulse.get()}},
    };
    // The signal values of a call: everything after the spins.
    const auto signalOf = [](const standin::CallResult& r) {
        // Starts at result 1 because result 0 holds the spins, whose size grows with their number;
        // the signals have the same size for one spin and for 100000.
        std::vector<double> v;
        for (std::size_t k = 1; k < r.results.size(); ++k) {
            const std::vector<double> part = valuesOf(r.results[k]);
            v.insert(v.end(), part.begin(), part.end());
        }
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const mxArray*> args{one.get()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const standin::CallResult alone = standin::call(c.gateway, c.results, args);
        ASSERT_TRUE(alone.ok()) << alone.id << ": " << alone.message;
        const std::vector<double> s = signalOf(alone);
        // Only the spins are exchanged; the pulse and the other arguments stay the same as in the
        // call for one spin.
        args[0] = many.get();
        std::vector<double> first;
        // The run on one thread comes first and becomes the reference for the other counts.
        for (double threads : {1.0, 3.0, 2.0, 8.0, 0.0}) {
            const standin::Array count = standin::scalar(threads);
            std::vector<const mxArray*> withThreads = args;
            withThreads.insert(withThreads.end(), {threadsName.get(), count.get()});
            const standin::CallResult out = standin::call(c.gateway, c.results, withThreads);
            ASSERT_TRUE(out.ok()) << out.id << ": " << out.message;
            const std::vector<double> got = signalOf(out);
            if (first.empty())
                first = got;
            EXPECT_EQ(got, first) << threads << " threads";
        }
        ASSERT_EQ(first.size(), s.size());
        double drift = 0.0, chunkDrift = 0.0, spinOrderDrift = 0.0;
        for (std::size_t k = 0; k < s.size(); ++k) {
            // One multiplication rounds once, while a running sum rounds at each addition, so this
            // product can serve as the exact value.
            const double exact = double(n) * s[k];
            drift = std::max(drift, std::abs(first[k] - exact));
            // The same value is summed n times in two ways: in chunks of 1024, which makes 97 full
            // chunks and one of 672, and with the chunk as long as n, which is one plain running
            // sum.
            const double inChunks = fixtures::chunkedSum(s[k], n, 1024);
            const double inSpinOrder = fixtures::chunkedSum(s[k], n, n);
            chunkDrift = std::max(chunkDrift, std::abs(inChunks - exact));
            spinOrderDrift = std::max(spinOrderDrift, std::abs(inSpinOrder - exact));
        }
        // The largest deviations over the whole signal are compared, not sample by sample, so one
        // sample may stray farther than its own chunked sum as long as the maximum holds.
        EXPECT_LE(drift, chunkDrift);
        EXPECT_LT(100.0 * drift, spinOrderDrift);
    }
}

}  // namespace
