// Receive coils ('Receive', S) of RecordEnsemble and RecordEnsembleUniform
// through the stand-in host: each coil's row against the sum over spins of
// S(c, spin)*(Mx + i*My) formed by hand from SimEnsemble's M after k steps;
// one coil of real sensitivities equal to the call without the option, bit
// for bit; and the refusals of a bad S.

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "signal_rows.h"

// Checks the coil signals of the two recorders against references that reach the same numbers by
// another way. The main reference, byHand, cuts the pulse to its first k steps, runs SimEnsemble
// on it and sums the resulting M weighted with S. Other tests compare with a call that leaves the
// option out, or with a call for one coil alone. Matrices are stored by columns throughout: S is C
// x spins, so coil c of spin j is element j*C + c, and the signal is C x steps, so coil c at step
// k is element k*C + c, counted from 0.
STANDIN_GATEWAY(RecordEnsemble);
STANDIN_GATEWAY(RecordEnsembleUniform);
STANDIN_GATEWAY(SimEnsemble);

using namespace fixtures;

namespace {

using Complex = std::complex<double>;

// Spins with every parameter different (RS too, which coils replace).
std::vector<Spin> variedSpins(std::size_t n)
{
    // The values depend on the index alone, so a longer list begins with the same spins as a
    // shorter one and no random state is involved.
    std::vector<Spin> spins(n);
    for (std::size_t i = 0; i < n; ++i) {
        Spin& s = spins[i];
        const double u = static_cast<double>(i);
        s.r = {0.4 * std::sin(u) - 0.1, 0.2 - 0.1 * std::cos(1.3 * u), 0.05 * u};
        s.M = {0.1 * std::cos(u), 0.5 - 0.02 * u, 1.0 - 0.01 * u};
        s.cs = 15.0 * std::sin(0.7 * u) - 3.0;
        // T1 is infinite at indices 2, 7, 12 and so on, T2 at 3, 7, 11 and so on. Index 7 has both
        // infinite and index 0 neither, so eight spins are enough to meet the four combinations.
        s.T1 = i % 5 == 2 ? kInf : 0.01 + 0.005 * u;
        s.T2 = i % 4 == 3 ? kInf : 0.003 + 0.001 * u;
        s.M0 = 1.0 + 0.01 * u;
        s.B1 = {0.6 + 0.015 * u};
        s.B0 = 4.0 - 0.2 * u;
        // The weight falls below zero from index 34 on (1 - 0.03*34 = -0.02), so longer lists
        // carry negative weights too.
        s.RS = 1.0 - 0.03 * u;
    }
    return spins;
}

// A C x n matrix of complex sensitivities with no pattern a sum could use.
standin::Array randomCoils(std::size_t C, std::size_t n, unsigned seed, bool complex = true)
{
    std::vector<double> re(C * n), im(C * n);
    unsigned x = seed;
    // A linear congruential generator whose product wraps, which is well defined for unsigned
    // numbers. The low 8 bits, the least random ones, are dropped; the 24 that remain are divided
    // by 2^24 = 16777216 and stretched to the range from -1 up to but not including 1.
    const auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return static_cast<double>(x >> 8) / 16777216.0 * 2.0 - 1.0;
    };
    // Both parts are drawn even if the imaginary one is then dropped, so the real matrix of a seed
    // has the same real parts as its complex one. With n = 0 nothing is drawn and the matrix is C
    // x 0.
    for (std::size_t k = 0; k < C * n; ++k) {
        re[k] = next();
        im[k] = next();
    }
    if (!complex)
        return standin::realArray({C, n}, re);
    return standin::complexArray({C, n}, re, im);
}

// k counts the elements in column order from 0. A real array yields no imaginary values, which are
// taken as 0. Both parts are copied out on each call, so loops over large arrays should fetch the
// values once instead.
Complex valueAt(const mxArray* a, std::size_t k)
{
    const std::vector<double> re = standin::realValues(a), im = standin::imagValues(a);
    return {re[k], im.empty() ? 0.0 : im[k]};
}

// The coils' signal by hand: sum_j S(c, j)*(Mx + i*My) of SimEnsemble's M
// after k steps (with the spins' common relaxation for the uniform form).
Complex byHand(const std::vector<Spin>& spins, const Pulse& full, int k, const mxArray* S,
               std::size_t C, std::size_t c)
{
    // For k = 0 the pulse has no steps and M is the starting magnetization, which is what
    // RecordEnsemble records first. RS does not enter the sum, because S takes its place.
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(firstSteps(full, k));
    const standin::CallResult sim = standin::call(mexFunction_SimEnsemble, 1, {s.get(), p.get()});
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(sim.ok()) << sim.message;
    Complex sum = 0.0;
    for (std::size_t j = 0; j < spins.size(); ++j) {
        const std::vector<double> M = fieldValues(sim.results[0], j, "M");
        // Spin j's column of S starts at j*C: with C = 5, coil index 1 of spin index 2 is element
        // 11.
        sum += valueAt(S, j * C + c) * Complex(M[0], M[1]);
    }
    return sum;
}

// The uniform recorder's spins as SimEnsemble sees them: its T1, T2 and M0,
// B1 = 1, no B0.
std::vector<Spin> asUniform(std::vector<Spin> spins, double T1, double T2, double M0)
{
    // The list is a copy, so the caller's spins stay as they were. Position, M and cs are kept, as
    // the uniform recorder still takes them from the spins.
    for (Spin& s : spins) {
        s.T1 = T1;
        s.T2 = T2;
        s.M0 = M0;
        s.B1 = {1.0};
        s.B0 = 0.0;
    }
    return spins;
}

// The real values come first and the imaginary ones after them. A real array gives half as many
// values as a complex one of the same size, so comparing two such lists also tells a real signal
// from a complex one.
std::vector<double> allValues(const mxArray* a)
{
    std::vector<double> v = standin::realValues(a);
    const std::vector<double> im = standin::imagValues(a);
    v.insert(v.end(), im.begin(), im.end());
    return v;
}

}  // namespace

TEST(ReceiveCoils, EachCoilIsTheSensitivityWeightedSumOfSimEnsemblesM)
{
    // RecordEnsemble takes M before step k, RecordEnsembleUniform after it;
    // dt = 2^-12 s, so that the first k steps of the pulse are steps of the
    // same dt.
    const int N = 48;
    const double dt = std::ldexp(1.0, -12);
    // The duration 48/4096 s and any k/4096 s are exact in binary, so dividing a duration by its
    // number of steps gives back dt without rounding.
    const Pulse full = shapedPulse(N, N * dt);
    const std::vector<Spin> spins = variedSpins(37);
    // 5 coils, 37 spins and 48 steps are all different, so an exchange of two dimensions shows in
    // the sizes or the values.
    const std::size_t C = 5;
    const standin::Array S = randomCoils(C, spins.size(), 7);
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(full);
    const standin::Array receive = standin::text("Receive");
    const standin::Array T1 = standin::scalar(0.02), T2 = standin::scalar(0.006),
                         M0 = standin::scalar(1.2);
    const standin::CallResult rec = standin::call(
        mexFunction_RecordEnsemble, 2, {s.get(), p.get(), receive.get(), S.get()});
    const standin::CallResult uni = standin::call(
        mexFunction_RecordEnsembleUniform, 2,
        {s.get(), p.get(), T1.get(), T2.get(), M0.get(), receive.get(), S.get()});
    ASSERT_TRUE(rec.ok()) << rec.id << ": " << rec.message;
    ASSERT_TRUE(uni.ok()) << uni.id << ": " << uni.message;
    for (const mxArray* signal : {rec.results[1], uni.results[1]}) {
        EXPECT_TRUE(mxIsComplex(signal));
        EXPECT_EQ(mxGetM(signal), C);
        EXPECT_EQ(mxGetN(signal), static_cast<std::size_t>(N));
    }
    // These numbers must repeat the T1, T2 and M0 scalars passed to RecordEnsembleUniform above.
    const std::vector<Spin> uniformSpins = asUniform(spins, 0.02, 0.006, 1.2);
    // The first and last steps, some between, and both sides of a multiple of 32. At k = 47 the
    // uniform recorder is compared after k + 1 = 48 steps, the whole pulse and the most that
    // firstSteps is asked for.
    for (int k : {0, 1, 17, 31, 32, N - 1})
        for (std::size_t c = 0; c < C; ++c) {
            SCOPED_TRACE(testing::Message() << "k = " << k << ", coil " << c + 1);
            const Complex a = byHand(spins, full, k, S.get(), C, c);
            // The bound is absolute, not relative: the recorder and the sum by hand do their
            // arithmetic in different orders and agree only to rounding.
            EXPECT_NEAR(std::abs(valueAt(rec.results[1], k * C + c) - a), 0.0, 1e-12);
            const Complex b = byHand(uniformSpins, full, k + 1, S.get(), C, c);
            EXPECT_NEAR(std::abs(valueAt(uni.results[1], k * C + c) - b), 0.0, 1e-12);
        }
    // The spins come out as without the option.
    const standin::CallResult plain =
        standin::call(mexFunction_RecordEnsemble, 2, {s.get(), p.get()});
    ASSERT_TRUE(plain.ok());
    // Recording through coils must not disturb the simulation, so the final spins are compared
    // without a tolerance.
    EXPECT_TRUE(standin::deepEqual(plain.results[0], rec.results[0]));
}

TEST(ReceiveCoils, OneCoilOfRealSensitivitiesIsTheCallWithoutTheOptionToTheBit)
{
    // S = RS in place of the spins' RS, and S = ones for spins whose RS is 1
    // (RecordEnsembleUniform has no weight: ones), also as a complex array
    // whose imaginary parts are all zero, and on several threads.
    const std::vector<Spin> spins = variedSpins(1700);  // three chunks
    std::vector<Spin> unweighted = spins;
    std::vector<double> RS, ones(spins.size(), 1.0), zeros(spins.size(), 0.0);
    for (Spin& u : unweighted)
        u.RS = 1.0;
    for (const Spin& x : spins)
        RS.push_back(x.RS);
    const standin::Array s = spinArray(spins), su = spinArray(unweighted);
    const standin::Array p = pulseStruct(shapedPulse(300));
    const standin::Array receive = standin::text("receive"), threads = standin::text("Threads");
    const standin::Array three = standin::scalar(3);
    const standin::Array rsRow = standin::row(RS), onesRow = standin::row(ones);
    const standin::Array onesComplex = standin::complexArray({1, ones.size()}, ones, zeros);
    const standin::Array T1 = standin::scalar(0.02), T2 = standin::scalar(0.006),
                         M0 = standin::scalar(1.2);
    // The pointers are borrowed: the arrays made above must live until the loop over the cases is
    // done.
    struct Case {
        const char* name;
        standin::Gateway gateway;
        std::vector<const mxArray*> args;  // without the option
        const mxArray* S;
    };
    const Case cases[] = {
        {"RecordEnsemble, S = RS", mexFunction_RecordEnsemble, {s.get(), p.get()}, rsRow.get()},
        {"RecordEnsemble, S = 1, RS = 1", mexFunction_RecordEnsemble, {su.get(), p.get()},
         onesRow.get()},
        {"RecordEnsemble, S = complex(1, 0)", mexFunction_RecordEnsemble, {su.get(), p.get()},
         onesComplex.get()},
        {"RecordEnsembleUniform, S = 1", mexFunction_RecordEnsembleUniform,
         {s.get(), p.get(), T1.get(), T2.get(), M0.get()}, onesRow.get()},
        {"RecordEnsembleUniform, S = complex(1, 0)", mexFunction_RecordEnsembleUniform,
         {s.get(), p.get(), T1.get(), T2.get(), M0.get()}, onesComplex.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::CallResult plain = standin::call(c.gateway, 2, c.args);
        ASSERT_TRUE(plain.ok()) << plain.message;
        std::vector<const mxArray*> withS = c.args;
        // Options follow the positional arguments, of which RecordEnsemble has two and
        // RecordEnsembleUniform five, so appending serves both.
        withS.insert(withS.end(), {receive.get(), c.S});
        std::vector<const mxArray*> withThreads = withS;
        withThreads.insert(withThreads.end(), {threads.get(), three.get()});
        // Both calls are held against the same plain call, which names no thread count. The sum
        // must therefore add up in the same order whatever the number of threads; a total gathered
        // as the threads finish would differ in its last bits.
        for (const auto& args : {withS, withThreads}) {
            const standin::CallResult out = standin::call(c.gateway, 2, args);
            ASSERT_TRUE(out.ok()) << out.id << ": " << out.message;
            EXPECT_EQ(mxGetM(out.results[1]), 1u);
            EXPECT_EQ(allValues(out.results[1]), allValues(plain.results[1]));
            EXPECT_TRUE(standin::deepEqual(out.results[0], plain.results[0]));
        }
    }
}

TEST(ReceiveCoils, EachRowIsThatCoilRecordedAloneAndRealRowsAreRsWeighted)
{
    // Coil c of a C-coil call against a call with S(c, :) alone (complex: the
    // coils' own path), and, for real sensitivities, against RS = S(c, :),
    // to rounding: the sums run in other orders.
    const std::vector<Spin> spins = variedSpins(61);
    const std::size_t C = 9, n = spins.size();
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(shapedPulse(100));
    const standin::Array receive = standin::text("Receive");
    for (bool complex : {true, false}) {
        SCOPED_TRACE(complex ? "complex S" : "real S");
        // The seed is the same in both rounds, so the real S is the complex one without its
        // imaginary part.
        const standin::Array S = randomCoils(C, n, 11, complex);
        const standin::CallResult all = standin::call(
            mexFunction_RecordEnsemble, 2, {s.get(), p.get(), receive.get(), S.get()});
        ASSERT_TRUE(all.ok()) << all.message;
        ASSERT_EQ(mxGetM(all.results[1]), C);
        // Fetched once here, since valueAt would copy the whole matrix for each element.
        const std::vector<double> re = standin::realValues(S.get()),
                                  im = standin::imagValues(S.get());
        for (std::size_t c = 0; c < C; ++c) {
            std::vector<double> rowRe(n), rowIm(n);
            std::vector<Spin> weighted = spins;
            // Takes row c out of S, whose elements lie C apart, and also puts its real part into
            // the spins' RS for the round with real sensitivities.
            for (std::size_t j = 0; j < n; ++j) {
                rowRe[j] = re[j * C + c];
                rowIm[j] = im.empty() ? 0.0 : im[j * C + c];
                weighted[j].RS = rowRe[j];
            }
            const standin::Array one = complex ? standin::complexArray({1, n}, rowRe, rowIm)
                                               : standin::row(rowRe);
            const standin::Array sw = spinArray(weighted);
            // The complex round passes row c as a one-coil S. The real round passes no option and
            // lets RS do the weighting, so it compares the coils with the ordinary recording.
            const standin::CallResult alone =
                complex ? standin::call(mexFunction_RecordEnsemble, 2,
                                        {s.get(), p.get(), receive.get(), one.get()})
                        : standin::call(mexFunction_RecordEnsemble, 2, {sw.get(), p.get()});
            ASSERT_TRUE(alone.ok()) << alone.message;
            // The signal of one coil has one row, so its element k is step k, while in the full
            // signal the steps lie C elements apart.
            for (std::size_t k = 0; k < 100; ++k)
                EXPECT_NEAR(std::abs(valueAt(all.results[1], k * C + c) -
                                     valueAt(alone.results[1], k)),
                            0.0, 1e-12)
                    << "coil " << c + 1 << ", k = " << k;
        }
    }
}

TEST(ReceiveCoils, NoStepsOrNoSpins)
{
    const standin::Array receive = standin::text("Receive");
    const std::vector<Spin> spins = variedSpins(3);
    const standin::Array s = spinArray(spins), none = spinArray({});
    // S0 has no columns but still four rows: without spins, the number of coils can be learned
    // from S alone.
    const standin::Array S = randomCoils(4, 3, 3), S0 = randomCoils(4, 0, 3);
    const standin::Array noSteps = pulseStruct(constantPulse(1e-3, 0, 0.0));
    const standin::Array p = pulseStruct(constantPulse(1e-3, 6, 100.0));
    const standin::CallResult n0 = standin::call(
        mexFunction_RecordEnsemble, 2, {s.get(), noSteps.get(), receive.get(), S.get()});
    ASSERT_TRUE(n0.ok()) << n0.message;
    // The signal keeps its 4 rows when there are no steps, giving 4 x 0 rather than a plain empty
    // 0 x 0.
    EXPECT_EQ(mxGetM(n0.results[1]), 4u);
    EXPECT_EQ(mxGetN(n0.results[1]), 0u);
    const standin::CallResult s0 = standin::call(
        mexFunction_RecordEnsemble, 2, {none.get(), p.get(), receive.get(), S0.get()});
    ASSERT_TRUE(s0.ok()) << s0.message;
    EXPECT_EQ(mxGetM(s0.results[1]), 4u);
    EXPECT_EQ(mxGetN(s0.results[1]), 6u);
    // The sum over no spins is zero in both parts at each of the 4 x 6 elements.
    for (double v : allValues(s0.results[1]))
        EXPECT_EQ(v, 0.0);
}

TEST(ReceiveCoils, ABadSensitivityMatrixIsRefusedNamingTheArgumentAndElement)
{
    const std::vector<Spin> spins = variedSpins(4);
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(shapedPulse(8));
    const standin::Array T1 = standin::scalar(0.02), T2 = standin::scalar(0.006),
                         M0 = standin::scalar(1.2);
    const standin::Array receive = standin::text("Receive");
    std::vector<double> re(8, 0.5), im(8, 0.25);
    std::vector<double> nanRe = re, infIm = im;
    // With 2 coils, element 5 is 2*2 + 1, the second coil of the third spin, and element 2 is 1*2
    // + 0, the first coil of the second spin. The messages count from 1.
    nanRe[5] = NAN;    // coil 2, spin 3
    infIm[2] = -INFINITY;  // coil 1, spin 2
    // The transposed matrix has the right number of values, 8, so a check of the count alone would
    // let it pass; it has 2 columns for 4 spins.
    const standin::Array transposed = standin::realArray({4, 2}, re);
    const standin::Array tooFew = standin::realArray({2, 3}, std::vector<double>(6, 1.0));
    const standin::Array noCoil = standin::realArray({0, 4}, {});
    // The first two sizes fit. The fourth one makes it wrong, so the check must look beyond rows
    // and columns, and the message lists all the sizes.
    const standin::Array cube = standin::realArray({2, 4, 1, 2}, std::vector<double>(16, 1.0));
    const standin::Array single = standin::zeros({2, 4}, mxSINGLE_CLASS);
    const standin::Array logical = standin::zeros({2, 4}, mxLOGICAL_CLASS);
    // A text of 1 x 5 has the wrong shape too, yet notDouble is expected, so the class is checked
    // before the shape.
    const standin::Array text = standin::text("coils");
    const standin::Array cell = standin::cellMatrix(2, 4);
    const standin::Array nan = standin::realArray({2, 4}, nanRe);
    const standin::Array inf = standin::complexArray({2, 4}, re, infIm);
    // The reason is the part of the id after the colon, the same for both recorders; the text is a
    // piece of the message as RecordEnsemble words it.
    struct Bad {
        const mxArray* S;
        const char* reason;
        const char* text;
    };
    const Bad cases[] = {
        {transposed.get(), "badShape", "argument 4 ('Receive') is 4 x 2, a C x 4 matrix"},
        {tooFew.get(), "badShape", "argument 4 ('Receive') is 2 x 3, a C x 4 matrix"},
        {noCoil.get(), "badShape", "argument 4 ('Receive') is 0 x 4"},
        {cube.get(), "badShape", "argument 4 ('Receive') is 2 x 4 x 1 x 2"},
        {single.get(), "notDouble", "argument 4 ('Receive') is"},
        {logical.get(), "notDouble", "argument 4 ('Receive') is"},
        {text.get(), "notDouble", "argument 4 ('Receive') is"},
        {cell.get(), "notDouble", "argument 4 ('Receive') is"},
        {nan.get(), "notFinite", "argument 4 ('Receive') has NaN at coil 2, spin 3, finite"},
        {inf.get(), "notFinite",
         "argument 4 ('Receive') has -Inf at coil 1, spin 2 in its imaginary part"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.text);
        const standin::CallResult rec = standin::call(
            mexFunction_RecordEnsemble, 2, {s.get(), p.get(), receive.get(), b.S});
        expectRejected(rec, std::string("RecordEnsemble:") + b.reason, {b.text});
        // The uniform form counts its arguments from 5: the value is argument 7.
        std::string uniformText = b.text;
        // Each text of the table has to contain "argument 4", or find returns npos and replace
        // throws.
        uniformText.replace(uniformText.find("argument 4"), 10, "argument 7");
        const standin::CallResult uni = standin::call(
            mexFunction_RecordEnsembleUniform, 2,
            {s.get(), p.get(), T1.get(), T2.get(), M0.get(), receive.get(), b.S});
        expectRejected(uni, std::string("RecordEnsembleUniform:") + b.reason, {uniformText});
    }
    // The option's name is known to the recorders alone, and listed.
    const standin::CallResult unknown = standin::call(
        mexFunction_RecordEnsemble, 2, {s.get(), p.get(), standin::text("Coils").get(),
                                        transposed.get()});
    expectRejected(unknown, "RecordEnsemble:badOption",
                   {"unknown option 'Coils'; 'Threads', 'Progress', 'Seed', 'Receive' and "
                    "'Motion' are known"});
    // The matrix is also a bad one, but the unknown name is what must be reported: the value of an
    // unknown option is not judged.
    const standin::CallResult sim = standin::call(
        mexFunction_SimEnsemble, 1, {s.get(), p.get(), receive.get(), transposed.get()});
    expectRejected(sim, "SimEnsemble:badOption",
                   {"unknown option 'Receive'; 'Threads', 'Progress', 'Seed' and 'Motion' are "
                    "known"});
}
