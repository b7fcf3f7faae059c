// A NaN or infinite sample in any waveform a function reads would carry NaN
// into every spin it reaches and on through every later step, without a word.
// Each such sample is refused as notFinite, the message naming the waveform
// and the sample, and nothing is left behind; finite samples of any size pass.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "design_fixtures.h"
#include "fixtures.h"
#include "gateways.h"

namespace {

using namespace fixtures;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kSteps = 8;

// A function that reads a pulse record, called on spins (or a spin's offset,
// position and magnetisation) and that pulse.
struct PulseReader {
    // Also the prefix of the expected error id and message, so it must be spelled exactly as the
    // gateway reports itself.
    const char* name;
    const char* pulse;  // how messages name the pulse element read
    std::function<standin::CallResult(const mxArray* pulse)> call;
};

// Binds the arguments other than the pulse, so that a test can run the same pulse through gateways
// with different signatures.
std::vector<PulseReader> pulseReaders()
{
    // Static because the returned callables use these arrays after this function has returned;
    // with automatic storage their get() pointers would dangle.
    static const standin::Array spins = spinArray({Spin{}, Spin{}});
    static const standin::Array f = standin::scalar(10.0), r = standin::row({0, 0, 0.01}),
                                M = standin::row({0, 0, 1}), T = standin::scalar(0.1),
                                M0 = standin::scalar(1.0);
    auto spinsAnd = [](standin::Gateway g, int nlhs) {
        // g and nlhs are captured by value, since the parameters of spinsAnd are gone by the time
        // the inner lambda runs.
        return [g, nlhs](const mxArray* p) { return standin::call(g, nlhs, {spins.get(), p}); };
    };
    auto trace = [](standin::Gateway g) {
        return [g](const mxArray* p) {
            return standin::call(g, 3, {f.get(), r.get(), M.get(), p});
        };
    };
    // The second entry must match the gateway's wording: SimEnsembleMultiTx numbers its pulse
    // elements from 1, so even a lone pulse is "pulse 1" there.
    return {
        {"SimEnsemble", "pulse", spinsAnd(mexFunction_SimEnsemble, 1)},
        {"SimEnsembleComplex", "pulse", spinsAnd(mexFunction_SimEnsembleComplex, 1)},
        {"SimEnsembleMultiTx", "pulse 1", spinsAnd(mexFunction_SimEnsembleMultiTx, 1)},
        {"SimEnsembleIdeal", "pulse", spinsAnd(mexFunction_SimEnsembleIdeal, 1)},
        {"RecordEnsemble", "pulse", spinsAnd(mexFunction_RecordEnsemble, 2)},
        {"RecordEnsembleUniform", "pulse",
         [](const mxArray* p) {
             return standin::call(mexFunction_RecordEnsembleUniform, 2,
                                  {spins.get(), p, T.get(), T.get(), M0.get()});
         }},
        {"RecordPrecession", "pulse", spinsAnd(mexFunction_RecordPrecession, 3)},
        {"TraceSpin", "pulse", trace(mexFunction_TraceSpin)},
        {"TraceSpinReverse", "pulse", trace(mexFunction_TraceSpinReverse)},
        {"TraceSpinDecay", "pulse",
         [](const mxArray* p) {
             return standin::call(mexFunction_TraceSpinDecay, 3,
                                  {f.get(), r.get(), M.get(), p, T.get(), T.get(), M0.get()});
         }},
    };
}

// Returns a reference into p, so writing through it changes the pulse itself. A name that matches
// none of the first four falls through to Gz, so a misspelt field would silently spoil Gz.
std::vector<double>& waveform(Pulse& p, const std::string& field)
{
    if (field == "RFamp") return p.RFamp;
    if (field == "RFphase") return p.RFphase;
    if (field == "Gx") return p.Gx;
    if (field == "Gy") return p.Gy;
    return p.Gz;
}

struct Spoilt {
    const char* field;
    // Used directly as a vector index; expectedMessage adds 1 for the printed position.
    int sample;  // from 0
    double value;
    const char* printed;
};

// One entry for each of the five waveforms, together covering NaN, both infinities, the first
// sample (0), the last (kSteps - 1 = 7) and some between, so a check that misses either end of a
// row is caught.
const Spoilt kSpoilt[] = {
    {"RFamp", 1, kNaN, "NaN"},
    {"RFphase", 0, kInf, "Inf"},
    {"Gx", kSteps - 1, -kInf, "-Inf"},
    {"Gy", 3, kNaN, "NaN"},
    {"Gz", 5, kInf, "Inf"},
};

// For SimEnsemble with the Gx entry this gives "SimEnsemble: pulse: field 'Gx' has -Inf at sample
// 8 (of 8), finite samples are needed": index 7 is printed as 8.
std::string expectedMessage(const char* function, const char* where, const Spoilt& s, int of)
{
    return std::string(function) + ": " + where + " has " + s.printed + " at sample " +
           std::to_string(s.sample + 1) + " (of " + std::to_string(of) + "), finite samples are needed";
}

TEST(FiniteWaveforms, EveryPulseReaderRefusesANonFiniteSample)
{
    for (const PulseReader& reader : pulseReaders()) {
        for (const Spoilt& s : kSpoilt) {
            SCOPED_TRACE(std::string(reader.name) + " " + s.field);
            // Rebuilt for each case, so exactly one sample is bad and the message can name only
            // that one.
            Pulse p = shapedPulse(kSteps);
            waveform(p, s.field)[s.sample] = s.value;
            const standin::Array pulse = pulseStruct(p);
            const standin::CallResult out = reader.call(pulse.get());
            // RecordPrecession reads of the RF only its column count: its
            // values, finite or not, have no effect.
            const bool rfUnread = std::string(reader.name) == "RecordPrecession" &&
                                  std::string(s.field).rfind("RF", 0) == 0;
            if (rfUnread) {
                // The reference is the same pulse without the spoilt sample; equal outputs show
                // that the RF value did not leak into any result.
                const standin::Array clean = pulseStruct(shapedPulse(kSteps));
                const standin::CallResult ref = reader.call(clean.get());
                // Fatal, because the loop below indexes the results of a call that must have
                // succeeded.
                ASSERT_TRUE(out.ok()) << out.message;
                for (std::size_t k = 0; k < out.results.size(); ++k)
                    EXPECT_TRUE(standin::deepEqual(out.results[k], ref.results[k]));
                continue;
            }
            // Beyond the id, this checks that the arguments are unmodified and that nothing
            // leaked.
            expectRejected(out, std::string(reader.name) + ":notFinite");
            const std::string where = std::string(reader.pulse) + ": field '" + s.field + "'";
            EXPECT_EQ(out.message, expectedMessage(reader.name, where.c_str(), s, kSteps));
        }
    }
}

TEST(FiniteWaveforms, OnlyTheStepsThatArePlayedAreRead)
{
    // Samples beyond N (a waveform longer than RFamp) are never played, so
    // they may hold anything.
    Pulse p = shapedPulse(kSteps);
    // Gx and RFphase now hold 9 samples while RFamp keeps 8. The step count follows RFamp, so the
    // ninth sample, index 8, lies just past the last step; a check over the whole row would
    // wrongly refuse it.
    p.Gx.push_back(kNaN);
    p.RFphase.push_back(kInf);
    const standin::Array pulse = pulseStruct(p);
    for (const PulseReader& reader : pulseReaders()) {
        SCOPED_TRACE(reader.name);
        const standin::CallResult out = reader.call(pulse.get());
        EXPECT_TRUE(out.ok()) << out.message;
    }
}

TEST(FiniteWaveforms, LargeFiniteSamplesPass)
{
    Pulse p = shapedPulse(kSteps);
    // Finite, though its square would overflow a double. A finiteness test made on squares or sums
    // of samples would refuse it, so only the call's success is asserted here, not its numbers.
    p.RFamp[2] = 1e300;
    p.Gz[4] = -1e300;
    const standin::Array pulse = pulseStruct(p);
    for (const PulseReader& reader : pulseReaders()) {
        SCOPED_TRACE(reader.name);
        EXPECT_TRUE(reader.call(pulse.get()).ok());
    }
}

TEST(FiniteWaveforms, EveryChannelOfAMultiChannelPulseIsChecked)
{
    const standin::Array spins = spinArray({Spin{}});
    for (const char* field : {"RFamp", "RFphase"}) {
        for (int channel = 0; channel < 3; ++channel) {
            SCOPED_TRACE(std::string(field) + " of channel " + std::to_string(channel + 1));
            // Three equal channels, of which one is spoilt below; a gateway that checked only the
            // first element would pass for channel 0 and fail for the other two.
            std::vector<Pulse> channels(3, shapedPulse(kSteps));
            waveform(channels[channel], field)[6] = kNaN;
            const standin::Array pulses = pulseArray(channels);
            const standin::CallResult out =
                standin::call(mexFunction_SimEnsembleMultiTx, 1, {spins.get(), pulses.get()});
            expectRejected(out, "SimEnsembleMultiTx:notFinite");
            const std::string where =
                "pulse " + std::to_string(channel + 1) + ": field '" + field + "'";
            // Index 6 is printed as sample 7 of 8, and the last channel as "pulse 3".
            EXPECT_EQ(out.message, expectedMessage("SimEnsembleMultiTx", where.c_str(),
                                                   {field, 6, kNaN, "NaN"}, kSteps));
        }
    }
}

TEST(FiniteWaveforms, TraceSpinFieldRefusesANonFiniteFieldSample)
{
    const standin::Array M = standin::row({0, 0, 1}), tp = standin::scalar(1e-3);
    // The rows are separate arguments rather than fields of a struct, so messages give the
    // argument's position. row picks the one of the three to spoil, and s.field plays no part in
    // the message.
    const struct {
        int row;
        const char* name;
        Spoilt s;
    } cases[] = {
        {0, "argument 1 (Bx)", {"Bx", 0, kNaN, "NaN"}},
        {1, "argument 2 (By)", {"By", 4, kInf, "Inf"}},
        {2, "argument 3 (Bz)", {"Bz", kSteps - 1, -kInf, "-Inf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh rows of 8 finite samples for each case, so the two unspoilt rows cannot cause the
        // refusal.
        std::vector<std::vector<double>> B(3, std::vector<double>(kSteps, 100.0));
        B[c.row][c.s.sample] = c.s.value;
        const standin::Array Bx = standin::row(B[0]), By = standin::row(B[1]), Bz = standin::row(B[2]);
        const standin::CallResult out = standin::call(
            mexFunction_TraceSpinField, 3, {Bx.get(), By.get(), Bz.get(), M.get(), tp.get()});
        expectRejected(out, "TraceSpinField:notFinite");
        EXPECT_EQ(out.message, expectedMessage("TraceSpinField", c.name, c.s, kSteps));
    }
}

TEST(FiniteWaveforms, TheDesignFunctionsRefuseANonFiniteWaveformSample)
{
    using namespace design_fixtures;
    const struct {
        const char* name;
        standin::Gateway gateway;
        // Selects the trailing arguments and the output count: OptimizeRf takes five more scalars
        // and returns one output, RfCostGradient takes only mu and returns two.
        bool designer;
    } functions[] = {
        {"OptimizeRf", mexFunction_OptimizeRf, true},
        {"RfCostGradient", mexFunction_RfCostGradient, false},
    };
    // The waveform is complex, so both parts need checking; the imaginary cases have a finite real
    // part at the same sample and would slip past a check of the real part alone.
    const struct {
        bool imaginary;
        int sample;
        double value;
        const char* printed;
    } cases[] = {
        {false, 2, kNaN, "NaN"},
        {true, 0, kInf, "Inf"},
        {true, 3, -kInf, "-Inf"},
    };
    for (const auto& fn : functions) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fn.name) + (c.imaginary ? " imaginary" : " real"));
            Design d;
            d.re = {10, 20, 30, 40};
            d.im = {1, 2, 3, 4};
            (c.imaginary ? d.im : d.re)[c.sample] = c.value;
            Arguments a = problemArguments(d);
            if (fn.designer) {
                // Order matters, as these are positional arguments following those from
                // problemArguments.
                for (double v : {d.iterations, d.kappa, 0.0, d.limit, d.mu})
                    a.owned.push_back(standin::scalar(v));
            } else {
                a.owned.push_back(standin::scalar(d.mu));
            }
            const standin::CallResult out = standin::call(fn.gateway, fn.designer ? 1 : 2, a.list());
            expectRejected(out, std::string(fn.name) + ":notFinite");
            // Written out rather than taken from expectedMessage because the note on the imaginary
            // part goes between the count and the comma, as in "has -Inf at sample 4 (of 4) in its
            // imaginary part, finite samples are needed".
            EXPECT_EQ(out.message,
                      std::string(fn.name) + ": argument 1 (waveform) has " + c.printed +
                          " at sample " + std::to_string(c.sample + 1) + " (of 4)" +
                          (c.imaginary ? " in its imaginary part" : "") +
                          ", finite samples are needed");
        }
    }
}

}  // namespace
