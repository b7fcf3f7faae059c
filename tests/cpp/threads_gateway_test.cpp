// Every function that takes spins, on several threads through the stand-in
// host, which notes any use of its API from a thread other than the caller's:
// the workers must not touch the host, nothing may leak, the arguments stay
// as they were, and the results equal those of the plain call.

#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ensemble_test_support.h"

extern "C" {
void mexFunction_SimEnsemble(int, mxArray**, int, const mxArray**);
void mexFunction_SimEnsembleComplex(int, mxArray**, int, const mxArray**);
void mexFunction_SimEnsembleMultiTx(int, mxArray**, int, const mxArray**);
void mexFunction_SimEnsembleIdeal(int, mxArray**, int, const mxArray**);
void mexFunction_RecordEnsemble(int, mxArray**, int, const mxArray**);
void mexFunction_RecordEnsembleUniform(int, mxArray**, int, const mxArray**);
void mexFunction_RecordPrecession(int, mxArray**, int, const mxArray**);
}

namespace {

using namespace fixtures;

// A spin table of n columns, 12 + C rows, values that vary from spin to spin.
standin::Array spinTable(mwSize n, mwSize C)
{
    const mwSize rows = 12 + C;
    std::vector<double> v(rows * n);
    for (mwSize j = 0; j < n; ++j) {
        double* c = &v[j * rows];
        const double t = 0.37 * j;
        c[0] = std::sin(t); c[1] = std::cos(1.3 * t); c[2] = 0.5 * std::sin(0.7 * t);
        c[3] = 0.1 * std::cos(t); c[4] = 0.2 * std::sin(t); c[5] = 0.9;
        c[6] = 30.0 * std::sin(2.1 * t);
        c[7] = 0.8; c[8] = 0.04 + 0.01 * std::cos(t); c[9] = 1.0;
        for (mwSize ch = 0; ch < C; ++ch)
            c[10 + ch] = 1.0 + 0.1 * std::sin(t + ch);
        c[10 + C] = 4.0 * std::cos(t);
        c[11 + C] = 1.0 + 0.2 * std::sin(3.0 * t);
    }
    return standin::realArray({rows, n}, v);
}

struct Case {
    const char* name;
    standin::Gateway gateway;
    int results;
    mwSize channels;
    std::vector<const mxArray*> extra;  // after the spins
};

std::vector<double> valuesOf(const mxArray* a)
{
    const double* re = mxGetPr(a);
    std::vector<double> v(re, re + mxGetNumberOfElements(a));
    if (mxIsComplex(a))
        v.insert(v.end(), mxGetPi(a), mxGetPi(a) + mxGetNumberOfElements(a));
    return v;
}

TEST(Threads, WorkersNeverCallTheHostAndMIsTheSameToTheBit)
{
    const Pulse p = shapedPulse(2048);  // 512 spins a chunk
    const standin::Array pulse = pulseStruct(p);
    const standin::Array pulses = pulseArray({p, phaseTurned(p, 0.5)});
    const standin::Array T1 = standin::scalar(0.5), T2 = standin::scalar(0.05),
                         M0 = standin::scalar(1.0);
    const standin::Array threadsName = standin::text("Threads");
    const standin::Array progressName = standin::text("progress");
    const standin::Array on = standin::scalar(1.0);
    const Case cases[] = {
        {"SimEnsemble", mexFunction_SimEnsemble, 1, 1, {pulse.get()}},
        {"SimEnsembleComplex", mexFunction_SimEnsembleComplex, 1, 1, {pulse.get()}},
        {"SimEnsembleMultiTx", mexFunction_SimEnsembleMultiTx, 1, 2, {pulses.get()}},
        {"SimEnsembleIdeal", mexFunction_SimEnsembleIdeal, 1, 1, {pulse.get()}},
        {"RecordEnsemble", mexFunction_RecordEnsemble, 2, 1, {pulse.get()}},
        {"RecordEnsembleUniform", mexFunction_RecordEnsembleUniform, 2, 1,
         {pulse.get(), T1.get(), T2.get(), M0.get()}},
        {"RecordPrecession", mexFunction_RecordPrecession, 3, 1, {pulse.get()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::Array spins = spinTable(1500, c.channels);  // 2 chunks and a part
        std::vector<const mxArray*> args{spins.get()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        standin::CallResult plain = standin::call(c.gateway, c.results, args);
        ASSERT_TRUE(plain.ok()) << plain.id << ": " << plain.message;
        for (double n : {2.0, 3.0, 7.0}) {
            const standin::Array threads = standin::scalar(n);
            std::vector<const mxArray*> withThreads = args;
            withThreads.insert(withThreads.end(), {threadsName.get(), threads.get(),
                                                   progressName.get(), on.get()});
            standin::CallResult out = standin::call(c.gateway, c.results, withThreads);
            EXPECT_TRUE(out.ok()) << n << " threads: " << out.id << ": " << out.message;
            EXPECT_FALSE(out.calledOffThread) << n << " threads";
            ASSERT_EQ(out.results.size(), plain.results.size());
            EXPECT_EQ(valuesOf(out.results[0]), valuesOf(plain.results[0])) << n << " threads";
        }
    }
}

TEST(Threads, ABadValueInALateChunkIsReportedAtTheLowestBadSpin)
{
    const Pulse p = shapedPulse(2048);  // 512 spins a chunk: 4000 spins make eight
    const standin::Array pulse = pulseStruct(p);
    const standin::Array threadsName = standin::text("Threads");
    // (spin, row) from 0 set to -1 (row 7 is T1, row 8 T2), and what the
    // message names: the lowest bad spin, and T1 before T2 in one spin.
    struct Case {
        std::vector<std::pair<mwSize, mwSize>> bad;
        const char* named;
    };
    const Case cases[] = {
        {{{3700, 7}}, "spin 3701: row 8 (T1) is -1"},
        {{{3600, 8}, {1100, 7}}, "spin 1101: row 8 (T1) is -1"},
        {{{2000, 8}, {2000, 7}}, "spin 2001: row 8 (T1) is -1"},
        {{{3999, 7}, {1500, 8}}, "spin 1501: row 9 (T2) is -1"},
    };
    const std::pair<const char*, standin::Gateway> gateways[] = {
        {"SimEnsemble", mexFunction_SimEnsemble}, {"RecordEnsemble", mexFunction_RecordEnsemble}};
    for (const auto& [name, gateway] : gateways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.named);
            const standin::Array spins = spinTable(4000, 1);
            for (const auto& [spin, row] : c.bad)
                mxGetPr(spins.get())[spin * 13 + row] = -1.0;
            std::string first;
            for (double n : {1.0, 2.0, 3.0, 7.0}) {
                const standin::Array threads = standin::scalar(n);
                standin::CallResult out = standin::call(
                    gateway, 1, {spins.get(), pulse.get(), threadsName.get(), threads.get()});
                ASSERT_TRUE(out.failed) << n << " threads";
                EXPECT_EQ(out.id, std::string(name) + ":outOfRange");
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

}  // namespace
