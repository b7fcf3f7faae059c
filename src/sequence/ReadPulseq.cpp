// [pulse, adc, info] = ReadPulseq(file, 'Blocks', b, 'Step', dt, 'Frequency', MHz,
// 'MaxMemory', bytes): plays the blocks of a Pulseq sequence file onto the
// toolbox's pulse record, on equal steps or at the sequence's events ('Step',
// 'events'), with the time, step and k-space position of every ADC sample.

#include "mex.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "../host/gateway.h"
#include "../host/interrupt.h"
#include "../host/named_fields.h"
#include "../host/numeric_data.h"
#include "../host/option_arguments.h"
#include "../host/results.h"
#include "../host/values.h"
#include "read_sequence.h"
#include "sequence_error.h"

namespace {

double positiveOption(const host::Call& call, int k, const char* option, const char* name,
                      const char* unit)
{
    const double v = host::scalarOption(call, k, option, name);
    if (!(v > 0) || !std::isfinite(v))
        call.fail("outOfRange", "argument %d (%s) is %g, a positive %s is needed", k + 1, name, v,
                  unit);
    return v;
}

// Bytes, Inf for no bound beside the fixed ones.
std::uint64_t memoryOption(const host::Call& call, int k)
{
    const double v = host::scalarOption(call, k, "MaxMemory", "bytes");
    if (!(v > 0))
        call.fail("outOfRange", "argument %d (bytes) is %g, a positive count of bytes (or Inf) is "
                  "needed", k + 1, v);
    return v >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(v);
}

bloch::pulseq::SequenceRequest readRequest(const host::Call& call)
{
    if (call.arguments() < 1)
        call.fail("nargin", "the file is needed: ReadPulseq(file, 'Blocks', b, 'Step', dt, "
                  "'Frequency', MHz, 'MaxMemory', bytes)");
    const std::vector<int> option =
        host::optionArguments(call, 1, {"Blocks", "Step", "Frequency", "MaxMemory"});
    bloch::pulseq::SequenceRequest request;
    request.path = host::textArgument(call, 0, "file");
    if (option[0] >= 0) {
        const mxArray* b = host::doubleArgument(call, option[0], "b");
        const double* ids = host::realOption(call, option[0], "Blocks", "b", 1);
        request.allBlocks = false;
        request.blocks.assign(ids, ids + mxGetNumberOfElements(b));
    }
    if (option[1] >= 0 && mxIsChar(call.argument(option[1]))) {
        if (!host::sameName(host::textArgument(call, option[1], "dt").c_str(), "events"))
            call.fail("badOption", "argument %d (dt) is text other than 'events': give a step in "
                      "s or 'events'", option[1] + 1);
        request.events = true;
    } else if (option[1] >= 0) {
        request.dt = positiveOption(call, option[1], "Step", "dt", "step in s");
    }
    if (option[2] >= 0)
        request.frequencyMHz =
            positiveOption(call, option[2], "Frequency", "MHz", "frequency in MHz");
    if (option[3] >= 0)
        request.limits.memoryBytes = memoryOption(call, option[3]);
    request.stop = host::interruptCheck();
    return request;
}

// The pulse struct, its step rows the host's arrays from the start (a long
// sequence has millions of steps: they are written once, where they live),
// and the other records. A file with RF shims gives one element per
// transmit channel: each its RFamp and RFphase, the first the time grid and
// the gradients too.
host::Owned playPulse(const bloch::pulseq::SequenceReading& reading,
                      bloch::pulseq::SequenceRecords& records)
{
    const bool rowTp = reading.unequalSteps();
    const bloch::Index N = reading.steps();
    std::vector<host::FieldArrays> channels(reading.channels());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        host::FieldArrays& pulse = channels[c];
        const bool first = c == 0;
        pulse.emplace_back("tp", !first  ? host::rowOf(std::vector<double>())
                                 : rowTp ? host::newRow(N, false)
                                         : host::rowOf(std::vector<double>{static_cast<double>(N) * reading.dt()}));
        for (const char* name : {"RFamp", "RFphase", "Gx", "Gy", "Gz"}) {
            const bool rf = name[0] == 'R';
            pulse.emplace_back(name, first || rf ? host::newRow(N, false)
                                                 : host::rowOf(std::vector<double>()));
        }
    }
    auto row = [&](std::size_t c, int k) { return host::realValues(channels[c][k].second.get()); };
    bloch::pulseq::PulseRows rows{row(0, 1), row(0, 2), row(0, 3), row(0, 4), row(0, 5),
                                  rowTp ? row(0, 0) : nullptr};
    for (std::size_t c = 1; c < channels.size(); ++c) {
        rows.channelAmp.push_back(row(c, 1));
        rows.channelPhase.push_back(row(c, 2));
    }
    records = reading.play(rows);
    if (channels.size() == 1)
        return host::structOf(std::move(channels.front()));
    return host::structArrayOf(std::move(channels));
}

// The warnings a read may raise, written while the call's arrays live and
// raised once they are released.
struct Warnings {
    char ignored[640] = "";
    char offGrid[480] = "";
};

void readPulseq(const host::Call& call, Warnings& warnings)
{
    char* warning = warnings.ignored;
    const std::size_t room = sizeof warnings.ignored;
    call.expectResults(3);
    const bloch::pulseq::SequenceRequest request = readRequest(call);
    bloch::pulseq::SequenceRecords records;
    host::Owned pulse;
    try {
        pulse = playPulse(bloch::pulseq::SequenceReading(request), records);
    } catch (const bloch::pulseq::SequenceError& e) {
        call.fail(e.reason(), "%s", e.what());
    }
    host::Owned adc = host::structOf(records.adc);
    host::Owned info = host::structOf(records.info);
    call.setResult(0, std::move(pulse));
    call.setResult(1, std::move(adc));
    call.setResult(2, std::move(info));

    if (!records.ignored.empty()) {
        std::size_t used = std::snprintf(warning, room, "file '%.200s': skipped what this "
                                         "reader does not know, which may change what the "
                                         "scanner plays:", request.path.c_str());
        for (std::size_t k = 0; k < records.ignored.size() && used < room; ++k)
            used += std::snprintf(warning + used, room - used, "%s %s", k ? "," : "",
                                  records.ignored[k].c_str());
    }
    if (records.offGrid > 0)
        std::snprintf(warnings.offGrid, sizeof warnings.offGrid,
                      "file '%.200s': ADC samples lie up to %.4g us after the start of their step, "
                      "where signal(adc.step) is taken; 'Step', 'events' steps at every sample",
                      request.path.c_str(), records.offGrid * 1e6);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // The warning is raised once everything the call made is released: a
    // host that turns warnings into errors leaves by a jump.
    Warnings warnings;
    host::runGateway("ReadPulseq", nlhs, plhs, nrhs, prhs, [&](const host::Call& call) {
        readPulseq(call, warnings);
    });
    if (warnings.ignored[0] != '\0')
        mexWarnMsgIdAndTxt("ReadPulseq:ignoredExtension", "%s", warnings.ignored);
    if (warnings.offGrid[0] != '\0')
        mexWarnMsgIdAndTxt("ReadPulseq:offGridSamples", "%s", warnings.offGrid);
}
