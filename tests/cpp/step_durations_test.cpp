// A pulse's tp as a row of step durations, through every function that takes
// a pulse (and TraceSpinField's tp), as the host calls them: a row of N equal
// values tp/N gives the scalar tp's results to the bit, spins as structs and
// as tables, on one thread and on several; a row of mixed durations gives the
// results of the same pulse cut into equal sub-steps; rows that are not 1 x N,
// or hold a duration that is not finite or below 0, are refused.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ensemble_test_support.h"
#include "gateways.h"

using namespace fixtures;

namespace {

// How a function takes its pulse: after the spins (one struct element, or one
// per transmit channel), after f, r and M (a tracer), or as its tp alone
// after three field rows (TraceSpinField).
enum class Form { Spins, Channels, Tracer, Field };

struct Function {
    const char* name;
    standin::Gateway gateway;
    int results;
    Form form;
    std::vector<double> after;  // scalar arguments after the pulse
};

const Function kFunctions[] = {
    {"SimEnsemble", mexFunction_SimEnsemble, 1, Form::Spins, {}},
    {"SimEnsembleComplex", mexFunction_SimEnsembleComplex, 1, Form::Spins, {}},
    {"SimEnsembleMultiTx", mexFunction_SimEnsembleMultiTx, 1, Form::Channels, {}},
    {"SimEnsembleIdeal", mexFunction_SimEnsembleIdeal, 1, Form::Spins, {}},
    {"RecordEnsemble", mexFunction_RecordEnsemble, 2, Form::Spins, {}},
    {"RecordEnsembleUniform", mexFunction_RecordEnsembleUniform, 2, Form::Spins,
     {0.6, 0.03, 1.0}},
    {"RecordPrecession", mexFunction_RecordPrecession, 3, Form::Spins, {}},
    {"TraceSpin", mexFunction_TraceSpin, 3, Form::Tracer, {}},
    {"TraceSpinReverse", mexFunction_TraceSpinReverse, 3, Form::Tracer, {}},
    {"TraceSpinDecay", mexFunction_TraceSpinDecay, 3, Form::Tracer, {0.6, 0.03, 1.0}},
    {"TraceSpinField", mexFunction_TraceSpinField, 3, Form::Field, {}},
};

// n spins that differ in every field a function reads, relaxing or not.
std::vector<Spin> manySpins(std::size_t n, bool relaxing)
{
    std::vector<Spin> spins(n);
    for (std::size_t i = 0; i < n; ++i) {
        Spin& s = spins[i];
        const double t = 0.37 * static_cast<double>(i);
        s.r = {std::sin(t), std::cos(1.3 * t), 0.5 * std::sin(0.7 * t)};
        s.M = {0.1 * std::cos(t), 0.2 * std::sin(t), 0.9};
        if (i % 3 == 1)
            s.Mi = {0.3, -0.1, 0.2};
        s.cs = 30.0 * std::sin(2.1 * t);
        s.T1 = relaxing ? 0.8 : kInf;
        s.T2 = relaxing ? 0.04 + 0.01 * std::cos(t) : kInf;
        s.B1 = {1.0 + 0.1 * std::sin(t), 0.9};
        s.B1i = {0.0, 0.2 * std::cos(t)};
        s.B0 = 4.0 * std::cos(t);
        s.RS = 1.0 + 0.2 * std::sin(3.0 * t);
    }
    return spins;
}

// The same spins as a table (spin_table.h): one column each, C rows of B1.
standin::Array spinTable(const std::vector<Spin>& spins, std::size_t C)
{
    const std::size_t rows = 12 + C;
    std::vector<double> re, im;
    for (const Spin& s : spins) {
        const std::vector<double> column = {s.r[0], s.r[1], s.r[2], s.M[0], s.M[1], s.M[2],
                                            s.cs, s.T1, s.T2, s.M0};
        re.insert(re.end(), column.begin(), column.end());
        im.insert(im.end(), 10, 0.0);
        for (std::size_t c = 0; c < C; ++c) {
            re.push_back(s.B1[c]);
            im.push_back(s.B1i[c]);
        }
        re.insert(re.end(), {s.B0, s.RS});
        im.insert(im.end(), {0.0, 0.0});
        if (!s.Mi.empty())
            for (int e = 0; e < 3; ++e)
                im[im.size() - rows + 3 + e] = s.Mi[e];
    }
    return standin::complexArray({rows, spins.size()}, re, im);
}

// A spin struct array whose B1 holds as many values as there are channels.
standin::Array spinStruct(std::vector<Spin> spins, std::size_t C)
{
    for (Spin& s : spins) {
        s.B1.resize(C);
        s.B1i.resize(C);
    }
    return spinArray(spins);
}

// A call's arguments, built from a pulse whose tp is `tp` (a scalar or a row).
struct Arguments {
    std::vector<standin::Array> own;
    std::vector<const mxArray*> args;

    void add(standin::Array a)
    {
        args.push_back(a.get());
        own.push_back(std::move(a));
    }
};

Arguments argumentsOf(const Function& f, const standin::Array& spins, const Pulse& p,
                      const std::vector<double>& tp, unsigned threads)
{
    Arguments a;
    const auto pulseWith = [&](const standin::Array& pulse) {
        standin::Array s(mxDuplicateArray(pulse.get()));
        for (mwIndex c = 0; c < mxGetNumberOfElements(s.get()); ++c)
            standin::setField(s.get(), c, "tp", standin::row(tp));
        return s;
    };
    switch (f.form) {
    case Form::Spins:
        a.args.push_back(spins.get());
        a.add(pulseWith(pulseStruct(p)));
        break;
    case Form::Channels:
        a.args.push_back(spins.get());
        a.add(pulseWith(pulseArray({p, phaseTurned(p, 0.7)})));
        break;
    case Form::Tracer:
        a.add(standin::scalar(40.0));
        a.add(standin::row({0.3, -0.2, 0.5}));
        a.add(standin::row({0.6, 0.0, 0.8}));
        a.add(pulseWith(pulseStruct(p)));
        break;
    case Form::Field:
        a.add(standin::row(p.RFamp));
        a.add(standin::row(p.RFphase));
        a.add(standin::row(p.Gx));
        a.add(standin::row({0.6, 0.0, 0.8}));
        a.add(standin::row(tp));
        break;
    }
    for (const double v : f.after)
        a.add(standin::scalar(v));
    if (threads > 1 && (f.form == Form::Spins || f.form == Form::Channels)) {
        a.add(standin::text("Threads"));
        a.add(standin::scalar(threads));
    }
    return a;
}

standin::CallResult callWith(const Function& f, const standin::Array& spins, const Pulse& p,
                             const std::vector<double>& tp, unsigned threads)
{
    const Arguments a = argumentsOf(f, spins, p, tp, threads);
    return standin::call(f.gateway, f.results, a.args);
}

bool takesSpins(const Function& f)
{
    return f.form == Form::Spins || f.form == Form::Channels;
}

TEST(StepDurations, RowOfEqualValuesIsTheScalarDurationToTheBit)
{
    // 2048 steps make chunks of 128 spins, so 300 spins are three chunks on
    // as many threads. tp/N is not a round number, and the pulse has steps
    // with the RF off as well as large and small turns.
    const int N = 2048;
    const Pulse p = shapedPulse(N, 3.3e-3);
    const std::vector<double> tp = {p.tp};
    const std::vector<double> row(N, p.tp / N);
    const std::vector<Spin> spins = manySpins(300, true);
    for (const Function& f : kFunctions) {
        const std::size_t C = f.form == Form::Channels ? 2 : 1;
        const standin::Array forms[] = {spinStruct(spins, C), spinTable(spins, C)};
        for (int form = 0; form < (takesSpins(f) ? 2 : 1); ++form)
            for (const unsigned threads : {1u, 3u}) {
                SCOPED_TRACE(std::string(f.name) + (form ? ", spin table" : ", spin structs") +
                             ", " + std::to_string(threads) + " threads");
                const standin::CallResult scalar = callWith(f, forms[form], p, tp, threads);
                const standin::CallResult rowed = callWith(f, forms[form], p, row, threads);
                ASSERT_TRUE(scalar.ok()) << scalar.id << ": " << scalar.message;
                ASSERT_TRUE(rowed.ok()) << rowed.id << ": " << rowed.message;
                ASSERT_EQ(rowed.results.size(), scalar.results.size());
                for (std::size_t r = 0; r < scalar.results.size(); ++r)
                    EXPECT_TRUE(standin::deepEqual(rowed.results[r], scalar.results[r]))
                        << "result " << r + 1;
            }
    }
}

// Every number of result r: M of every spin for a spin result (real and
// imaginary parts), the values of a row.
std::vector<double> numbersOf(const mxArray* a)
{
    std::vector<double> v;
    if (mxIsStruct(a)) {
        for (mwIndex i = 0; i < mxGetNumberOfElements(a); ++i) {
            const std::vector<double> re = fieldValues(a, i, "M"), im = fieldImag(a, i, "M");
            v.insert(v.end(), re.begin(), re.end());
            v.insert(v.end(), im.begin(), im.end());
        }
        return v;
    }
    v = standin::realValues(a);
    const std::vector<double> im = standin::imagValues(a);
    v.insert(v.end(), im.begin(), im.end());
    return v;
}

TEST(StepDurations, MixedDurationsAreTheirEqualSubSteps)
{
    // Durations [1 3 0 2]*dt in turn against the pulse cut into steps of dt,
    // each repeating its step's samples. The RF is off in the steps longer
    // than dt, where rotation (about z) and decay commute, so the two are
    // equal in exact arithmetic; a step of m*dt rounds once where its
    // sub-steps round m times, a few ulp a step, and over these 240 steps the
    // results stay within 1e-12 of each other (signals relative to their
    // spin count). A step of no length does nothing but take its place in a
    // row; it has no sub-step of its own.
    const double dt = 1e-5;
    const int parts[] = {1, 3, 0, 2};
    const int N = 240;
    Pulse mixed = shapedPulse(N);
    Pulse cut{0.0, {}, {}, {}, {}, {}};
    std::vector<double> durations;
    std::vector<std::size_t> before{0};  // sub-steps before step k
    for (int k = 0; k < N; ++k) {
        const int m = parts[k % 4];
        if (m > 1)
            mixed.RFamp[k] = 0.0;
        durations.push_back(m * dt);
        for (int s = 0; s < m; ++s) {
            for (auto [to, from] : {std::pair{&cut.RFamp, &mixed.RFamp}, {&cut.RFphase, &mixed.RFphase},
                                    {&cut.Gx, &mixed.Gx}, {&cut.Gy, &mixed.Gy}, {&cut.Gz, &mixed.Gz}})
                to->push_back((*from)[k]);
        }
        before.push_back(before.back() + m);
    }
    cut.tp = dt * static_cast<double>(before.back());
    const std::vector<double> equal = {cut.tp};
    const standin::Array spins = spinStruct(manySpins(40, true), 2);
    constexpr double kTol = 1e-12;
    for (const Function& f : kFunctions) {
        SCOPED_TRACE(f.name);
        const standin::CallResult got = callWith(f, spins, mixed, durations, 3);
        const standin::CallResult want = callWith(f, spins, cut, equal, 3);
        ASSERT_TRUE(got.ok()) << got.id << ": " << got.message;
        ASSERT_TRUE(want.ok()) << want.id << ": " << want.message;
        // Which element of the cut pulse's rows stands for element k of the
        // mixed pulse's: the start of the step (a signal taken before it),
        // its end (after it) or the time after k steps (a trajectory).
        const auto twin = [&](std::size_t k) {
            if (f.form == Form::Tracer || f.form == Form::Field)
                return before[k];
            return std::string(f.name) == "RecordEnsembleUniform" ? before[k + 1] - 1
                                                                  : before[k];
        };
        for (std::size_t r = 0; r < got.results.size(); ++r) {
            const std::vector<double> g = numbersOf(got.results[r]);
            const std::vector<double> w = numbersOf(want.results[r]);
            if (mxIsStruct(got.results[r])) {
                ASSERT_EQ(g.size(), w.size());
                for (std::size_t j = 0; j < g.size(); ++j)
                    EXPECT_NEAR(g[j], w[j], kTol) << "result " << r + 1 << ", value " << j;
                continue;
            }
            // A row of one element per step (or per column), real parts
            // then imaginary parts.
            const std::size_t n = mxGetNumberOfElements(got.results[r]);
            const std::size_t m = mxGetNumberOfElements(want.results[r]);
            ASSERT_EQ(g.size() / n, w.size() / m);
            for (std::size_t part = 0; part < g.size() / n; ++part)
                for (std::size_t k = 0; k < n; ++k)
                    ASSERT_NEAR(g[part * n + k], w[part * m + twin(k)], kTol * 40)
                        << "result " << r + 1 << ", element " << k + 1;
        }
    }
}

TEST(StepDurations, RowsThatAreNotDurationsOfEveryStepAreRefused)
{
    const int N = 8;
    const Pulse p = shapedPulse(N);
    const double nan = std::nan("");
    const std::vector<double> good(N, 1e-4);
    const auto with = [&](int step, double v) {
        std::vector<double> d = good;
        d[step - 1] = v;
        return d;
    };
    struct Bad {
        const char* name;
        std::vector<double> tp;
        std::vector<mwSize> dims;  // empty: a row
        const char* reason;
        const char* says;
    };
    const Bad cases[] = {
        {"NaN at step 3", with(3, nan), {}, "notFinite",
         "NaN at step 3 (of 8), a finite duration is needed"},
        {"Inf at step 8", with(8, kInf), {}, "notFinite", "Inf at step 8 (of 8)"},
        {"-Inf at step 1", with(1, -kInf), {}, "notFinite", "-Inf at step 1 (of 8)"},
        {"negative at step 5", with(5, -1e-6), {}, "outOfRange",
         "-1e-06 at step 5 (of 8), a duration of 0 s or more is needed"},
        {"one short", std::vector<double>(N - 1, 1e-4), {}, "badShape",
         "is 1 x 7, a scalar (the whole duration) or a 1 x 8 row"},
        {"one too many", std::vector<double>(N + 1, 1e-4), {}, "badShape", "is 1 x 9"},
        {"a column", good, {8, 1}, "badShape", "is 8 x 1"},
        {"a matrix", good, {2, 4}, "badShape", "is 2 x 4"},
    };
    const standin::Array spins = spinStruct(manySpins(4, true), 2);
    for (const Function& f : kFunctions)
        for (const Bad& b : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + b.name);
            Arguments a = argumentsOf(f, spins, p, b.tp, 1);
            if (!b.dims.empty()) {
                // The same values in another shape, where tp stands.
                standin::Array shaped = standin::realArray(b.dims, b.tp);
                if (f.form == Form::Field) {
                    a.args[4] = shaped.get();
                } else {
                    const std::size_t at = f.form == Form::Tracer ? 3 : 1;
                    standin::Array pulse(mxDuplicateArray(a.args[at]));
                    for (mwIndex c = 0; c < mxGetNumberOfElements(pulse.get()); ++c)
                        standin::setField(pulse.get(), c, "tp",
                                          standin::realArray(b.dims, b.tp));
                    a.args[at] = pulse.get();
                    a.own.push_back(std::move(pulse));
                }
                a.own.push_back(std::move(shaped));
            }
            const standin::CallResult out = standin::call(f.gateway, f.results, a.args);
            expectRejected(out, std::string(f.name) + ":" + b.reason);
            EXPECT_NE(out.message.find(b.says), std::string::npos) << out.message;
            // The pulse of several channels names its element: "pulse 1".
            const char* names = f.form == Form::Field ? "argument 5 (tp)" : ": field 'tp'";
            EXPECT_NE(out.message.find(names), std::string::npos) << out.message;
        }
}

}  // namespace

namespace {

TEST(StepDurations, TheAngleOfOneLongStepBeyondTheDoublesIsNamed)
{
    // 1e300 Hz in every step: an angle of about 6e295 rad in a step of 1e-5
    // s, beyond the largest double only in step 5, which lasts 1e10 s.
    const int N = 8;
    Pulse p = constantPulse(1.0, N, 1e300);
    std::vector<double> tp(N, 1e-5);
    tp[4] = 1e10;
    const standin::Array spins = spinStruct(manySpins(4, false), 1);
    struct Case {
        const char* name;
        standin::Gateway gateway;
        int results;
        Form form;
    };
    const Case cases[] = {
        {"SimEnsemble", mexFunction_SimEnsemble, 1, Form::Spins},
        {"TraceSpin", mexFunction_TraceSpin, 3, Form::Tracer},
        {"TraceSpinField", mexFunction_TraceSpinField, 3, Form::Field},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Function f{c.name, c.gateway, c.results, c.form, {}};
        const standin::CallResult out = callWith(f, spins, p, tp, 1);
        expectRejected(out, std::string(c.name) + ":outOfRange");
        EXPECT_NE(out.message.find("step 5"), std::string::npos) << out.message;
        EXPECT_NE(out.message.find("step angle"), std::string::npos) << out.message;
    }
}

}  // namespace
