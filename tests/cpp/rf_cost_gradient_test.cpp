// RfCostGradient through the stand-in host: its results against the kernel
// on lanes and threads (and the scalar pair loop, to rounding) and against
// the cost OptimizeRf prints, the same bits on any thread count, the empty
// waveform, and bad input rejected with OptimizeRf's reasons and messages.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/design/cost_gradient.h"
#include "core/design/cost_gradient_run.h"
#include "design_fixtures.h"
#include "fixtures.h"
#include "harness.h"

STANDIN_GATEWAY(RfCostGradient);
STANDIN_GATEWAY(OptimizeRf);

using namespace design_fixtures;

namespace {

// A 90 degree design problem on a 2 x 3 grid, from a shaped complex pulse.
Design problem()
{
    Design d;
    const int N = 50;
    d.re.clear();
    for (int j = 0; j < N; ++j) {
        d.re.push_back(260.0 + 80.0 * std::sin(0.2 * j));
        d.im.push_back(40.0 * std::cos(0.13 * j));
    }
    d.f = {-150, 0, 150};
    d.sc = {0.9, 1.1};
    d.targets.assign(6, {std::sqrt(0.5), cplx(0, std::sqrt(0.5))});
    d.targets[4] = {0.6, cplx(0.0, -0.8)};
    d.mu = 2e-5;
    return d;
}

standin::CallResult costGradient(const Design& d, int nlhs = 2, double threads = -1)
{
    Arguments a = problemArguments(d);
    a.owned.push_back(standin::scalar(d.mu));
    if (threads >= 0) {
        a.owned.push_back(standin::text("Threads"));
        a.owned.push_back(standin::scalar(threads));
    }
    return standin::call(mexFunction_RfCostGradient, nlhs, a.list());
}

struct Expected {
    double cost;
    std::vector<double> gx, gy;
};

// The kernel the gateway runs (lanes: 1) or the scalar pair loop (0).
Expected kernel(const Design& d, bool lanes = true)
{
    const std::size_t N = d.re.size();
    std::vector<double> y = d.im.empty() ? std::vector<double>(N) : d.im;
    std::vector<bloch::Spinor> targets;
    for (const Target& t : d.targets)
        targets.push_back({t.up.real(), t.down.real(), t.up.imag(), t.down.imag()});
    Expected e{0.0, std::vector<double>(N), std::vector<double>(N)};
    const bloch::Samples w{d.re.data(), y.data(), N};
    const bloch::DesignGrid grid{d.f.data(), d.f.size(), d.sc.data(), d.sc.size(), targets.data()};
    const double dt = d.tp / static_cast<double>(N);
    bloch::SpinorTrack psi(N);
    e.cost = lanes ? bloch::designCostGradientRun(w, grid, dt, d.mu, {e.gx.data(), e.gy.data()},
                                                  bloch::DesignRun{})
                   : bloch::designCostGradient(w, grid, dt, d.mu, psi, {e.gx.data(), e.gy.data()});
    return e;
}

}  // namespace

TEST(RfCostGradient, GivesTheKernelsCostAndGradientAsAComplexRow)
{
    const Design d = problem();
    const Expected e = kernel(d);
    const standin::CallResult out = costGradient(d);
    ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
    ASSERT_EQ(out.results.size(), 2u);
    EXPECT_EQ(standin::realValues(out.results[0]), std::vector<double>{e.cost});
    EXPECT_FALSE(mxIsComplex(out.results[0]));
    const mxArray* g = out.results[1];
    ASSERT_TRUE(mxIsComplex(g));
    EXPECT_EQ(mxGetM(g), 1u);
    EXPECT_EQ(standin::realValues(g), e.gx);
    EXPECT_EQ(standin::imagValues(g), e.gy);

    // Asked for the cost alone, it gives the same cost.
    const standin::CallResult alone = costGradient(d, 1);
    ASSERT_TRUE(alone.ok()) << alone.message;
    EXPECT_EQ(standin::realValues(alone.results[0]), std::vector<double>{e.cost});
    const standin::CallResult none = costGradient(d, 0);
    ASSERT_TRUE(none.ok()) << none.message;
    EXPECT_EQ(standin::realValues(none.results[0]), std::vector<double>{e.cost});

    // The scalar pair loop gives the same to rounding.
    const Expected loop = kernel(d, false);
    EXPECT_NEAR(e.cost, loop.cost, 1e-12 * std::fabs(loop.cost));
    double most = 0.0;
    for (std::size_t j = 0; j < e.gx.size(); ++j)
        most = std::fmax(most, std::fmax(std::fabs(loop.gx[j]), std::fabs(loop.gy[j])));
    for (std::size_t j = 0; j < e.gx.size(); ++j) {
        EXPECT_NEAR(e.gx[j], loop.gx[j], 1e-12 * most) << "sample " << j + 1;
        EXPECT_NEAR(e.gy[j], loop.gy[j], 1e-12 * most) << "sample " << j + 1;
    }

    // A real waveform has zero y, whether given as real or complex.
    Design real = d, complexZero = d;
    real.im.clear();
    complexZero.im.assign(d.re.size(), 0.0);
    const standin::CallResult a = costGradient(real), b = costGradient(complexZero);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_TRUE(standin::deepEqual(a.results[0], b.results[0]));
    EXPECT_TRUE(standin::deepEqual(a.results[1], b.results[1]));
}

TEST(RfCostGradient, ThreadsGiveTheSameBits)
{
    // 1000 steps: chunks of 64 pairs, so 5 x 41 pairs make four.
    Design d = problem();
    d.re.resize(1000, 200.0);
    d.im.resize(1000, -30.0);
    d.f.clear();
    for (int o = 0; o < 41; ++o)
        d.f.push_back(-400.0 + 20.0 * o);
    d.sc = {0.8, 0.9, 1.0, 1.1, 1.2};
    d.targets.assign(d.f.size() * d.sc.size(), {std::sqrt(0.5), cplx(0, std::sqrt(0.5))});
    const standin::CallResult one = costGradient(d);
    ASSERT_TRUE(one.ok()) << one.message;
    for (double threads : {1.0, 3.0, 0.0}) {
        SCOPED_TRACE(threads);
        const standin::CallResult many = costGradient(d, 2, threads);
        ASSERT_TRUE(many.ok()) << many.message;
        EXPECT_TRUE(standin::deepEqual(many.results[0], one.results[0]));
        EXPECT_TRUE(standin::deepEqual(many.results[1], one.results[1]));
    }
    Arguments a = problemArguments(d);
    a.owned.push_back(standin::scalar(d.mu));
    a.owned.push_back(standin::text("Threads"));
    a.owned.push_back(standin::scalar(-1.0));
    const auto reason = [&] { return standin::call(mexFunction_RfCostGradient, 2, a.list()).id; };
    EXPECT_EQ(reason(), "RfCostGradient:badOption");
    replace(a, 6, standin::text("Lanes"));
    EXPECT_EQ(reason(), "RfCostGradient:badOption");
    a.owned.pop_back();
    EXPECT_EQ(reason(), "RfCostGradient:nargin");
}

TEST(RfCostGradient, CostIsWhatOptimizeRfPrintsForAStepOfZero)
{
    // An OptimizeRf iteration of kappa = 0 leaves the waveform as it is, so
    // it prints the mean of R^2 of that very waveform; RfCostGradient adds
    // the penalty, which the designer prints no term of.
    Design d = problem();
    d.kappa = 0;
    d.iterations = 1;
    d.report = 1;
    Arguments a = problemArguments(d);
    for (double v : {d.iterations, d.kappa, d.report, d.limit, d.mu})
        a.owned.push_back(standin::scalar(v));
    const standin::CallResult printed = standin::call(mexFunction_OptimizeRf, 1, a.list());
    ASSERT_TRUE(printed.ok()) << printed.message;
    double shown = 0;
    ASSERT_EQ(std::sscanf(printed.printed.c_str(), "Iteration 1, cost %lf", &shown), 1);

    const standin::CallResult out = costGradient(d);
    ASSERT_TRUE(out.ok());
    double power = 0.0;
    for (std::size_t j = 0; j < d.re.size(); ++j)
        power += d.re[j] * d.re[j] + d.im[j] * d.im[j];
    const double penalty = d.mu * d.tp / static_cast<double>(d.re.size()) * power;
    ASSERT_GT(penalty, 1e-3);  // large enough to tell the two apart
    // The print rounds to 5 decimals.
    EXPECT_NEAR(standin::realValues(out.results[0])[0] + penalty, shown, 5e-6);
}

TEST(RfCostGradient, EmptyWaveformLeavesEverySpinAtItsStart)
{
    // No step: every end spinor is (1, 0), so R = real(T_up); no penalty.
    Design d = problem();
    d.re.clear();
    d.im.clear();
    const standin::CallResult out = costGradient(d);
    ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
    EXPECT_NEAR(standin::realValues(out.results[0])[0], (5 * 0.5 + 0.36) / 6, 1e-15);
    EXPECT_EQ(mxGetM(out.results[1]), 1u);
    EXPECT_EQ(mxGetN(out.results[1]), 0u);
}

TEST(RfCostGradient, RejectsBadProblemsAsOptimizeRfDoes)
{
    // The design problem is read by the same code for both functions: the
    // same spoilt argument gives the same reason and the same message.
    const auto pair = [] { return standin::row({1, 0}); };
    const struct {
        const char* name;
        int k;
        std::function<standin::Array()> value;
    } cases[] = {
        {"waveform int32", 0, [] { return standin::zeros({1, 4}, mxINT32_CLASS); }},
        {"waveform 0 x 5", 0, [] { return standin::zeros({0, 5}); }},
        {"duration text", 1, [] { return standin::text("1e-3"); }},
        {"offsets empty", 2, [] { return standin::zeros({1, 0}); }},
        {"scale factors empty", 3, [] { return standin::zeros({0, 0}); }},
        {"targets not a cell", 4, [] { return standin::row({1, 0}); }},
        {"targets 1 x 2 for 1 x 1", 4, [&] { return cellOf({1, 2}, pair); }},
        {"target of one number", 4, [] { return cellOf({1, 1}, [] { return standin::scalar(1); }); }},
        {"target unset", 4, [] { return standin::cellMatrix(1, 1); }},
    };
    const auto tail = [](const std::string& s, const char* function) {
        return s.substr(0, s.find(':')) == function ? s.substr(s.find(':')) : "not " + s;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arguments mine = problemArguments(Design{});
        mine.owned.push_back(standin::scalar(0.0));
        replace(mine, c.k, c.value());
        Arguments theirs = problemArguments(Design{});
        for (double v : {1.0, 0.0, 0.0, 1e3, 0.0})
            theirs.owned.push_back(standin::scalar(v));
        replace(theirs, c.k, c.value());
        const standin::CallResult out = standin::call(mexFunction_RfCostGradient, 2, mine.list());
        const standin::CallResult ref = standin::call(mexFunction_OptimizeRf, 1, theirs.list());
        ASSERT_TRUE(out.failed && ref.failed);
        EXPECT_EQ(tail(out.id, "RfCostGradient"), tail(ref.id, "OptimizeRf"));
        EXPECT_EQ(tail(out.message, "RfCostGradient"), tail(ref.message, "OptimizeRf"));
        EXPECT_FALSE(out.argsModified);
        EXPECT_EQ(out.leaked, 0);
    }

    // Its own count of arguments and results, and the penalty weight.
    Arguments five = problemArguments(Design{});
    EXPECT_EQ(standin::call(mexFunction_RfCostGradient, 1, five.list()).id, "RfCostGradient:nargin");
    Arguments six = problemArguments(Design{});
    six.owned.push_back(standin::scalar(0.0));
    EXPECT_EQ(standin::call(mexFunction_RfCostGradient, 3, six.list()).id,
              "RfCostGradient:nargout");
    replace(six, 5, standin::zeros({1, 0}));
    EXPECT_EQ(standin::call(mexFunction_RfCostGradient, 2, six.list()).message,
              "RfCostGradient: argument 6 (penalty weight) has 0 values, 1 is needed");
}

TEST(RfCostGradient, WaveformsUpToTheLargestDoubleGiveTheCostOfTheSameFieldsScaledDown)
{
    // Samples and offsets times S = 2^1015 (fields from 6e307 to 1.5e308,
    // beyond realmax/(2*pi), whose squares all overflow, as does
    // sum(abs(rf).^2)) and dt over S: B*dt is the same double in every step,
    // so the cost is that of the design at its own size, and the gradient
    // that one over S. With mu = 0 there is no penalty to take the
    // overflowing sum. The steps at their own size are 0.03 s, some 50 rad
    // each, as steps of |B| near realmax must be for dt to stay a normal
    // double.
    Design small = problem();
    small.mu = 0.0;
    small.tp = 0.03 * static_cast<double>(small.re.size());
    const double S = 0x1p1015;
    Design big = small;
    big.tp = small.tp / S;
    for (auto* v : {&big.re, &big.im, &big.f})
        for (double& x : *v)
            x *= S;
    const standin::CallResult got = costGradient(big);
    ASSERT_TRUE(got.ok()) << got.id << " " << got.message;
    const standin::CallResult want = costGradient(small);
    ASSERT_TRUE(want.ok());
    // Tolerance: angles of some 50 rad rounded in another order, about 1 ulp
    // of such an angle per step over 50 steps.
    EXPECT_NEAR(standin::realValues(got.results[0])[0], standin::realValues(want.results[0])[0],
                1e-11);
    const std::vector<double> gx = standin::realValues(got.results[1]),
                              wx = standin::realValues(want.results[1]);
    double most = 0.0;
    for (double v : wx)
        most = std::fmax(most, std::fabs(v));
    for (std::size_t j = 0; j < gx.size(); ++j)
        EXPECT_NEAR(gx[j] * S, wx[j], 1e-9 * most) << "sample " << j + 1;
}

TEST(RfCostGradient, ResultsBeyondTheDoubleRangeAreRefusedByName)
{
    // Each row: one value made large enough that a cost or gradient leaves
    // the double range, and what the message must say.
    struct Case {
        const char* name;
        std::function<void(Design&)> change;
        const char* id;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"penalty of mu = 1e300", [](Design& d) { d.mu = 1e300; d.tp = 1e10; },
         "RfCostGradient:notFinite", {"penalty", "mu = 1e+300"}},
        {"penalty of samples of 1e155 Hz", [](Design& d) {
             d.re.assign(d.re.size(), 1e155);
             d.mu = 1e-6;
             d.tp = 1e-300;
         },
         "RfCostGradient:notFinite", {"penalty", "sum(abs(rf).^2) = Inf"}},
        {"gradient of dt*sc = 1e310", [](Design& d) {
             d.re.assign(d.re.size(), 1e-10);
             d.im.clear();
             d.sc = {1e10, 1e10};
             d.tp = 1e300 * static_cast<double>(d.re.size());
         },
         "RfCostGradient:notFinite", {"the gradient at sample 1", "dt = 1e+300 s"}},
        {"field sc*rf", [](Design& d) { d.sc = {1.0, 1e300}; d.re[3] = 1e10; },
         "RfCostGradient:outOfRange", {"scale factor 2", "sample 4", "sc*rf"}},
        {"step angle of tp = 1e150", [](Design& d) { d.tp = 1e150; d.re[0] = 1e300; },
         "RfCostGradient:outOfRange", {"scale factor 1", "offset 1", "sample 1", "step angle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Design d = problem();
        c.change(d);
        fixtures::expectRejected(costGradient(d), c.id, c.words);
    }
}
