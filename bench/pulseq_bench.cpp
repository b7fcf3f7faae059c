// Reading an EPI-like Pulseq file of 150 kB (several thousand blocks): the
// parse alone, and the whole read as ReadPulseq does it (the file read once,
// parsed, checked, played onto 1 us steps into fresh rows, the ADC samples
// and the rest as named fields).

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "epi_sequence.h"
#include "sequence/read_sequence.h"

namespace {

void reportSize(benchmark::State& state, const std::string& text)
{
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}

void ParsePulseq(benchmark::State& state)
{
    const std::string text = epiSequence();
    for (auto _ : state)
        benchmark::DoNotOptimize(bloch::pulseq::parseSequence(text, "epi.seq"));
    state.counters["blocks"] =
        static_cast<double>(bloch::pulseq::parseSequence(text, "epi.seq").blocks.size());
    reportSize(state, text);
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f)
        std::fclose(f);
    return ok;
}

// A file of a fresh name in the system's folder for temporary files.
std::string temporaryFile(const char* stem)
{
    const std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return "";
    close(fd);
    return name.data();
}

void ReadPulseqFile(benchmark::State& state)
{
    const std::string text = epiSequence();
    const std::string path = temporaryFile("pulseq_bench_");
    if (path.empty() || !writeFile(path, text)) {
        state.SkipWithError("cannot write the sequence file");
        return;
    }
    bloch::pulseq::SequenceRequest request;
    request.path = path;
    // As the gateway reads: the step rows are fresh arrays of the caller's,
    // written once by the player.
    auto read = [&] {
        const bloch::pulseq::SequenceReading reading(request);
        std::unique_ptr<double[]> rows[5];
        for (auto& row : rows)
            row.reset(new double[reading.steps()]);
        return reading.play({rows[0].get(), rows[1].get(), rows[2].get(), rows[3].get(),
                             rows[4].get(), nullptr});
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(read());
    const bloch::pulseq::SequenceRecords r = bloch::pulseq::SequenceReading(request).play();
    state.counters["steps"] = static_cast<double>(r.pulse.fields[1].second.row.size());
    state.counters["adc_samples"] = static_cast<double>(r.adc.fields[0].second.row.size());
    reportSize(state, text);
    std::remove(path.c_str());
}

}  // namespace

BENCHMARK(ParsePulseq)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPulseqFile)->Unit(benchmark::kMillisecond);

// "pulseq_bench --write=<file>" writes the EPI file for the host's bench
// (bench/read_pulseq_bench.m) instead of running.
int main(int argc, char** argv)
{
    const std::string option = "--write=";
    if (argc == 2 && std::string(argv[1]).rfind(option, 0) == 0)
        return writeFile(argv[1] + option.size(), epiSequence()) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
