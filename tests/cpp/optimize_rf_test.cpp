// OptimizeRf through the stand-in host: the iteration loop, the printed cost,
// the amplitude limit and the order of the passes, and bad input.

#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "core/design/rf_design.h"
#include "design_fixtures.h"
#include "fixtures.h"
#include "harness.h"

STANDIN_GATEWAY(OptimizeRf);

using cplx = std::complex<double>;

namespace {

using namespace design_fixtures;

Arguments arguments(const Design& d)
{
    Arguments a = problemArguments(d);
    for (double v : {d.iterations, d.kappa, d.report, d.limit, d.mu})
        a.owned.push_back(standin::scalar(v));
    return a;
}

standin::CallResult run(const Design& d, int nlhs = 1)
{
    const Arguments a = arguments(d);
    return standin::call(mexFunction_OptimizeRf, nlhs, a.list());
}

std::vector<double> costs(const std::string& printed)
{
    std::vector<double> out;
    int iteration = 0;
    double cost = 0;
    int used = 0;
    for (const char* p = printed.c_str();
         std::sscanf(p, "Iteration %d, cost %lf \n%n", &iteration, &cost, &used) == 2; p += used)
        out.push_back(cost);
    return out;
}

std::string lines(int count, const char* cost)
{
    std::string out;
    for (int k = 1; k <= count; ++k)
        out += "Iteration " + std::to_string(k) + ", cost " + cost + " \n";
    return out;
}

struct Case {
    const char* name;
    Design d;
    std::string printed;
    std::vector<double> re, im;  // the expected waveform
    double tol;
};

Design with(std::function<void(Design&)> change)
{
    Design d;
    change(d);
    return d;
}

}  // namespace

TEST(OptimizeRf, IterationsReportLimitAndEdgeCases)
{
    const std::vector<double> zero4(4, 0.0);
    const double r = std::sqrt(0.5);
    const double keep = std::pow(1.0 - 2.0 * 100.0 * 2.5e-4 * 2.0, 6);  // 0.9^6
    const Case cases[] = {
        // A zero waveform on resonance leaves the spin at (1, 0): on the
        // target (1, 0) it contributes 1, on (0, 1) it contributes 0 and,
        // orthogonal, gets no gradient.
        {"iterations 0 run one", with([](Design& d) { d.iterations = 0; }), lines(1, "1.00000"),
         zero4, zero4, 0},
        {"iterations -3 run one", with([](Design& d) { d.iterations = -3; }),
         lines(1, "1.00000"), zero4, zero4, 0},
        {"iterations 2.9 run two", with([](Design& d) { d.iterations = 2.9; }),
         lines(2, "1.00000"), zero4, zero4, 0},
        {"report 0.5 prints nothing", with([](Design& d) { d.report = 0.5; }), "", zero4, zero4,
         0},
        {"report -1 prints", with([](Design& d) { d.report = -1; }), lines(1, "1.00000"), zero4,
         zero4, 0},
        {"target (0, 1) gives no gradient",
         with([](Design& d) {
             d.targets = {{0.0, 1.0}};
             d.iterations = 3;
             d.kappa = 1e6;
         }),
         lines(3, "0.00000"), zero4, zero4, 0},
        {"N = 0 gives 1 x 0 and cost 0",
         with([](Design& d) {
             d.re = {};
             d.iterations = 2;
         }),
         lines(2, "0.00000"), {}, {}, 0},
        // A column of three has one column: one step of 250 Hz for 1 ms, a
        // quarter turn, so R = cos(45 degrees) against (1, 0); a warning says
        // how to give the three steps meant.
        {"column argument gives N = 1",
         with([](Design& d) {
             d.re = {250, 7, 9};
             d.dims = {3, 1};
         }),
         "Warning: OptimizeRf: waveform is a 3\u00d71 column, so the waveform is one step; give it "
         "as a row, waveform(:).', for 3 steps\n" + lines(1, "0.50000"),
         {250}, {0}, 0},
        // 150 Hz goes to 100 Hz along its own phase (3:4); 60 + 80i is exactly
        // at the limit and stays. The cost is taken before the limit: 30
        // degrees about one axis, R^2 = cos^2(15 degrees).
        {"limit keeps the phase",
         with([](Design& d) {
             d.re = {90, 60, 0};
             d.im = {120, 80, 0};
             d.limit = 100;
         }),
         lines(1, "0.93301"), {60, 60, 0}, {80, 80, 0}, 0},
        {"limit 0 zeroes",
         with([](Design& d) {
             d.re = {90, 60, 0};
             d.im = {120, 80, 0};
             d.limit = 0;
         }),
         lines(1, "0.93301"), {0, 0, 0}, {0, 0, 0}, 0},
        // 250 Hz for 1 ms ends on (1/sqrt2, i/sqrt2) already: R = 1, and the
        // gradient is rounding (~1e-16) times kappa*dt = 10.
        {"hard pulse on its target stays",
         with([r](Design& d) {
             d.re = std::vector<double>(10, 250.0);
             d.targets = {{r, cplx(0, r)}};
             d.iterations = 3;
             d.kappa = 1e5;
             d.limit = 250;
         }),
         lines(3, "1.00000"), std::vector<double>(10, 250.0), std::vector<double>(10, 0.0), 1e-12},
        // No target: only the penalty acts, once per pass, 2 x 3 passes of
        // the fraction 2*kappa*dt*mu = 0.1 each.
        {"zero targets scale by the penalty",
         with([](Design& d) {
             d.re = {100, -50, 30, 0};
             d.im = {20, 0, -40, 10};
             d.f = {-50, 0, 50};
             d.sc = {0.5, 1.5};
             d.targets = std::vector<Target>(6, {0.0, 0.0});
             d.kappa = 100;
             d.mu = 2;
         }),
         lines(1, "0.00000"),
         {100 * keep, -50 * keep, 30 * keep, 0},
         {20 * keep, 0, -40 * keep, 10 * keep},
         1e-13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::CallResult out = run(c.d);
        ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
        EXPECT_EQ(out.printed, c.printed);
        const mxArray* rf = out.results[0];
        ASSERT_TRUE(mxIsComplex(rf));
        ASSERT_EQ(mxGetM(rf), 1u);
        ASSERT_EQ(mxGetN(rf), c.re.size());
        const std::vector<double> re = standin::realValues(rf), im = standin::imagValues(rf);
        for (std::size_t j = 0; j < c.re.size(); ++j) {
            EXPECT_NEAR(re[j], c.re[j], c.tol) << "sample " << j;
            EXPECT_NEAR(im[j], c.im[j], c.tol) << "sample " << j;
        }
    }
}

namespace {

// A 90 degree excitation about -x (tipping +z to +y), robust over a band of
// offsets and B1 scale factors, from a hard pulse.
Design excitationDesign()
{
    Design d;
    const int N = 100;
    d.re.assign(N, 250.0);
    d.f = {-200, -100, 0, 100, 200};
    d.sc = {0.9, 1.0, 1.1};
    const double r = std::sqrt(0.5);
    d.targets.assign(15, {r, cplx(0, r)});
    d.kappa = 100.0 * N / d.tp;  // kappa*dt = 100
    return d;
}

// The mean of R^2 over all pairs, computed independently of the kernels:
// the Cayley-Klein recursion in complex arithmetic on the given waveform.
double meanSquaredOverlap(const Design& d, const std::vector<double>& re,
                          const std::vector<double>& im)
{
    const double dt = d.tp / re.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < d.sc.size(); ++i)
        for (std::size_t o = 0; o < d.f.size(); ++o) {
            cplx a = 1.0, b = 0.0;
            for (std::size_t j = 0; j < re.size(); ++j) {
                const cplx B(d.sc[i] * re[j], d.sc[i] * im[j]);
                const double mag = std::hypot(std::abs(B), d.f[o]);
                if (mag == 0.0)
                    continue;
                const double half = -bloch::kTwoPi * mag * dt / 2;
                const cplx p(std::cos(half), -std::sin(half) * d.f[o] / mag);
                const cplx q = cplx(0, -std::sin(half)) * B / mag;
                const cplx a1 = p * a - std::conj(q) * b;
                b = q * a + std::conj(p) * b;
                a = a1;
            }
            const Target& t = d.targets[i + o * d.sc.size()];
            const double R = (std::conj(a) * t.up + std::conj(b) * t.down).real();
            sum += R * R;
        }
    return sum / (d.sc.size() * d.f.size());
}

}  // namespace

TEST(OptimizeRf, CostRisesOnARealisticDesign)
{
    Design d = excitationDesign();
    d.iterations = 30;
    const standin::CallResult out = run(d);
    ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
    const std::vector<double> cost = costs(out.printed);
    ASSERT_EQ(cost.size(), 30u);
    // The first iteration's passes pull the waveform towards each pair in
    // turn; from then on every iteration ends higher than the one before.
    for (std::size_t k = 2; k < cost.size(); ++k)
        EXPECT_GT(cost[k], cost[k - 1]) << "iteration " << k + 1;
    EXPECT_GT(cost.back(), cost.front() + 0.05);

    // The printed cost is the mean of R^2 as the passes found the waveform:
    // a pass of kappa = 0 on the result reports the mean over the result
    // itself, which a separate complex computation must give too.
    const std::vector<double> re = standin::realValues(out.results[0]);
    const std::vector<double> im = standin::imagValues(out.results[0]);
    Design check = d;
    check.re = re;
    check.im = im;
    check.iterations = 1;
    check.kappa = 0;
    const standin::CallResult again = run(check);
    ASSERT_TRUE(again.ok()) << again.message;
    ASSERT_EQ(costs(again.printed).size(), 1u);
    // The print rounds to 5 decimals.
    EXPECT_NEAR(costs(again.printed)[0], meanSquaredOverlap(d, re, im), 5e-6);
    EXPECT_GT(meanSquaredOverlap(d, re, im), meanSquaredOverlap(d, d.re, std::vector<double>(100)));
}

TEST(OptimizeRf, PairsRunInOrderEachOnTheWaveformThePreviousLeft)
{
    // Scale factors outer, offsets inner, target (i, o) from cell (i, o),
    // then the limit: the kernels called in that order give the same bits.
    Design d;
    const int N = 40;
    d.re.clear();
    for (int j = 0; j < N; ++j) {
        d.re.push_back(200.0 * std::sin(3.0 * j / N));
        d.im.push_back(30.0 * std::cos(5.0 * j / N));
    }
    d.tp = 2e-3;
    d.f = {-80, 10, 120};
    d.sc = {0.8, 1.3};
    d.targets = {{0.6, cplx(0, 0.8)}, {cplx(0, 1), 0.0}, {0.8, 0.6},
                 {cplx(0.5, 0.5), cplx(0.5, -0.5)}, {0.0, 1.0}, {std::sqrt(0.5), cplx(0, std::sqrt(0.5))}};
    d.iterations = 3;
    d.kappa = 4e4;
    d.mu = 0.5;
    d.limit = 210;
    const standin::CallResult out = run(d);
    ASSERT_TRUE(out.ok()) << out.id << " " << out.message;

    std::vector<double> x = d.re, y = d.im;
    std::vector<bloch::Spinor> targets;
    for (const Target& t : d.targets)
        targets.push_back({t.up.real(), t.down.real(), t.up.imag(), t.down.imag()});
    const bloch::Waveform w{x.data(), y.data(), x.size()};
    bloch::SpinorTrack psi(N), lambda(N);
    std::string printed;
    for (int iteration = 1; iteration <= 3; ++iteration) {
        double sum = 0.0;
        for (int i = 0; i < 2; ++i)
            for (int o = 0; o < 3; ++o)
                sum += bloch::pairPass(w, d.sc[i], d.f[o], targets[i + 2 * o],
                                       {d.tp / N, d.kappa, d.mu}, psi, lambda);
        bloch::limitAmplitude(w, d.limit);
        char line[64];
        std::snprintf(line, sizeof line, "Iteration %d, cost %.5f \n", iteration,
                      bloch::meanCost(sum, 3, 2));
        printed += line;
    }
    EXPECT_EQ(standin::realValues(out.results[0]), x);
    EXPECT_EQ(standin::imagValues(out.results[0]), y);
    EXPECT_EQ(out.printed, printed);

    // Passes are sequential, not averaged: exchanging the two scale factors
    // (and their rows of targets) changes the result.
    Design swapped = d;
    swapped.sc = {1.3, 0.8};
    for (int o = 0; o < 3; ++o)
        std::swap(swapped.targets[2 * o], swapped.targets[2 * o + 1]);
    const standin::CallResult other = run(swapped);
    ASSERT_TRUE(other.ok()) << other.message;
    EXPECT_NE(standin::realValues(other.results[0]), x);
}

TEST(OptimizeRf, RealAndComplexCellElementsAgree)
{
    Design real = excitationDesign();
    real.targets.assign(15, {0.6, 0.8});  // real numbers
    real.iterations = 2;
    Design complex = real;
    complex.complexCells = true;
    const standin::CallResult a = run(real), b = run(complex);
    ASSERT_TRUE(a.ok() && b.ok()) << a.message << b.message;
    EXPECT_EQ(standin::realValues(a.results[0]), standin::realValues(b.results[0]));
    EXPECT_EQ(standin::imagValues(a.results[0]), standin::imagValues(b.results[0]));
    EXPECT_EQ(a.printed, b.printed);
}

TEST(OptimizeRf, NoResultRequestedStillFillsTheOneSlot)
{
    const standin::CallResult out = run(Design{}, 0);
    ASSERT_TRUE(out.ok()) << out.message;
    ASSERT_NE(out.results[0], nullptr);
    EXPECT_EQ(out.printed, lines(1, "1.00000"));
}

namespace {

struct BadCall {
    const char* name;
    std::function<void(Arguments&)> spoil;  // applied to the arguments of a good design
    const char* id;
    int nlhs = 1;
};

}  // namespace

TEST(OptimizeRf, RejectsMalformedCallsWithoutSideEffects)
{
    const auto pair = [] { return standin::row({1, 0}); };
    const BadCall cases[] = {
        {"nine arguments", [](Arguments& a) { a.owned.pop_back(); }, "OptimizeRf:nargin"},
        {"two results", [](Arguments&) {}, "OptimizeRf:nargout", 2},
        {"waveform int32", [](Arguments& a) { replace(a, 0, standin::zeros({1, 4}, mxINT32_CLASS)); },
         "OptimizeRf:notDouble"},
        {"waveform 0 x 5", [](Arguments& a) { replace(a, 0, standin::zeros({0, 5})); },
         "OptimizeRf:tooShort"},
        {"duration text", [](Arguments& a) { replace(a, 1, standin::text("1e-3")); },
         "OptimizeRf:notDouble"},
        {"duration empty", [](Arguments& a) { replace(a, 1, standin::zeros({0, 0})); },
         "OptimizeRf:tooShort"},
        {"no offsets", [](Arguments& a) { replace(a, 2, standin::zeros({1, 0})); },
         "OptimizeRf:tooShort"},
        {"no scale factors", [](Arguments& a) { replace(a, 3, standin::zeros({0, 0})); },
         "OptimizeRf:tooShort"},
        {"scale factors single", [](Arguments& a) { replace(a, 3, standin::zeros({1, 1}, mxSINGLE_CLASS)); },
         "OptimizeRf:notDouble"},
        {"targets not a cell", [](Arguments& a) { replace(a, 4, standin::row({1, 0})); },
         "OptimizeRf:notCell"},
        {"targets 1 x 2 for 1 x 1", [&](Arguments& a) { replace(a, 4, cellOf({1, 2}, pair)); },
         "OptimizeRf:badShape"},
        {"targets 1 x 1 x 2", [&](Arguments& a) { replace(a, 4, cellOf({1, 1, 2}, pair)); },
         "OptimizeRf:badShape"},
        {"target of one number",
         [](Arguments& a) { replace(a, 4, cellOf({1, 1}, [] { return standin::scalar(1); })); },
         "OptimizeRf:tooShort"},
        {"target unset", [](Arguments& a) { replace(a, 4, standin::cellMatrix(1, 1)); },
         "OptimizeRf:tooShort"},
        {"target text",
         [](Arguments& a) { replace(a, 4, cellOf({1, 1}, [] { return standin::text("10"); })); },
         "OptimizeRf:notDouble"},
        {"iterations infinite",
         [](Arguments& a) { replace(a, 5, standin::scalar(HUGE_VAL)); }, "OptimizeRf:notFinite"},
        {"step size empty", [](Arguments& a) { replace(a, 6, standin::zeros({1, 0})); },
         "OptimizeRf:tooShort"},
        {"report NaN", [](Arguments& a) { replace(a, 7, standin::scalar(std::nan(""))); },
         "OptimizeRf:notFinite"},
        {"negative limit", [](Arguments& a) { replace(a, 8, standin::scalar(-1)); },
         "OptimizeRf:outOfRange"},
        {"penalty weight logical",
         [](Arguments& a) { replace(a, 9, standin::zeros({1, 1}, mxLOGICAL_CLASS)); },
         "OptimizeRf:notDouble"},
    };
    for (const BadCall& c : cases) {
        SCOPED_TRACE(c.name);
        Arguments a = arguments(Design{});
        c.spoil(a);
        const standin::CallResult out = standin::call(mexFunction_OptimizeRf, c.nlhs, a.list());
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.id, c.id) << out.message;
        EXPECT_EQ(out.printed, "");
        EXPECT_FALSE(out.argsModified);
        EXPECT_FALSE(out.wroteBeyondSlots);
        EXPECT_EQ(out.leaked, 0);
    }
}

TEST(OptimizeRf, MessagesNameTheArgumentAndElement)
{
    const auto message = [](std::function<void(Arguments&)> spoil) {
        Design d;
        d.f = {-10, 10, 30};
        d.sc = {1, 2};
        d.targets.assign(6, {1.0, 0.0});
        Arguments a = arguments(d);
        spoil(a);
        return standin::call(mexFunction_OptimizeRf, 1, a.list()).message;
    };
    EXPECT_EQ(message([](Arguments& a) { replace(a, 2, standin::zeros({1, 0})); }),
              "OptimizeRf: argument 3 (offsets) has 0 values, 1 is needed");
    EXPECT_EQ(message([](Arguments& a) {
                  replace(a, 4, cellOf({3, 2}, [] { return standin::row({1, 0}); }));
              }),
              "OptimizeRf: argument 5 (targets) is 3 x 2, 2 x 3 is needed "
              "(one row per scale factor, one column per offset)");
    EXPECT_EQ(message([](Arguments& a) {
                  mxArray* cell = const_cast<mxArray*>(a.owned[4].get());
                  standin::setCell(cell, 3, standin::scalar(5));  // element (2, 2)
              }),
              "OptimizeRf: argument 5 (targets): element (2, 2) has 1 value, 2 are needed");
    EXPECT_EQ(message([](Arguments& a) { replace(a, 0, standin::zeros({0, 5})); }),
              "OptimizeRf: argument 1 (waveform) has 0 values, 5 are needed (one per column)");
}

TEST(OptimizeRf, PassesThatLeaveTheDoubleRangeAreRefusedByName)
{
    // A 90 degree design from a hard pulse, then one value far outside the
    // range the help gives, so that the waveform or its fields leave the
    // double range: an identified error, never a NaN waveform.
    const auto base = [] {
        Design d;
        d.re.assign(20, 200.0);
        d.f = {-100.0, 100.0};
        d.targets.assign(2, {std::sqrt(0.5), cplx(0, std::sqrt(0.5))});
        d.iterations = 40;
        d.kappa = 2e5;
        d.report = 0;
        d.limit = 1e300;
        return d;
    };
    struct Fault {
        const char* name;
        std::function<void(Design&)> change;
        const char* id;
        std::vector<std::string> words;
    };
    const Fault cases[] = {
        {"mu = 1e150: the pull overshoots", [](Design& d) { d.mu = 1e150; },
         "OptimizeRf:notFinite", {"iteration 2:", "pull 2*kappa*dt*mu = 2e+151"}},
        {"kappa*dt beyond the largest double", [](Design& d) { d.kappa = 1e308; d.tp = 1e5; },
         "OptimizeRf:notFinite", {"iteration 1:", "the passes took", "kappa*dt = Inf Hz"}},
        {"tp = 1e150: the angles of the given waveform",
         [](Design& d) { d.tp = 1e150; d.re.assign(20, 1e160); },
         "OptimizeRf:outOfRange", {"iteration 1:", "scale factor 1", "sample 1", "step angle"}},
        {"a field sc*rf beyond the largest double", [](Design& d) { d.sc = {1e300}; d.re[2] = 1e10; },
         "OptimizeRf:outOfRange", {"iteration 1:", "sample 3", "sc*rf"}},
    };
    for (const Fault& c : cases) {
        SCOPED_TRACE(c.name);
        Design d = base();
        c.change(d);
        fixtures::expectRejected(run(d), c.id, c.words);
    }
    // The same design within the range runs.
    const standin::CallResult fine = run(base());
    ASSERT_TRUE(fine.ok()) << fine.id << " " << fine.message;
    for (double v : standin::realValues(fine.results[0]))
        EXPECT_TRUE(std::isfinite(v));
}
