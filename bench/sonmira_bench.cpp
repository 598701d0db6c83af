// The permutation against a plain block copy: one block per pattern, and a
// whole page-cached file per pattern. After the table, the cost of each
// pattern's whole-file transfer relative to the plain copy (target: at most
// 1.15).

#include "block_transfer.h"
#include "conv_job.h"
#include "frame_permutation.h"
#include "output_file.h"
#include "run_events.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace sonmira;

// Every distinct pattern of the table ("1324" serves split and join).
const char* const patterns[] = {"12",     "21",     "3412",   "4321",   "1324",
                                "3142",   "2413",   "123",    "321",    "456123",
                                "654321", "135246", "531642", "142536", "362514"};

constexpr std::int64_t file_bytes = 1036 * block_size; // 64 MiB and a bit, whole blocks
// Many short repetitions, shuffled: the fastest of them is the run the rest
// of the machine disturbed least.
constexpr int whole_file_repetitions = 20;

struct work_files {
    std::string dir;
    std::string source;
    std::string output;

    work_files() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sonmira-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        source = dir + "/source.pcm";
        output = dir + "/output.pcm";
        std::vector<std::uint8_t> block(static_cast<std::size_t>(block_size));
        std::uint32_t seed = 12345;
        file_stream out = file_stream::create(source);
        for (std::int64_t written = 0; written < file_bytes; written += block_size) {
            for (auto& byte : block)
                byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
            out.write_all(block.data(), block_size);
        }
    }
    ~work_files() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

work_files& files() {
    static work_files instance;
    return instance;
}

void bm_permute_block(benchmark::State& state, const char* pattern) {
    const frame_permutation permutation(pattern);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(block_size));
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    for (auto _ : state) {
        permutation.apply(block.data(), block_size);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * block_size);
}

// What the transfer does minus the permutation: read a stride, write it.
void bm_plain_copy(benchmark::State& state) {
    const work_files& work = files();
    std::vector<std::uint8_t> stride(static_cast<std::size_t>(stride_bytes));
    for (auto _ : state) {
        file_stream in = file_stream::open_read(work.source);
        output_file out = output_file::create(work.output);
        for (;;) {
            const std::int64_t got = in.read(stride.data(), stride_bytes);
            if (out.stream().write(stride.data(), got) != got) std::abort();
            if (got < stride_bytes) break;
        }
        // Dropped rather than renamed into place: a rename over the last
        // run's file makes the file system write it out, and the disk is
        // not what is measured here.
        out.discard();
    }
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

void bm_transfer(benchmark::State& state, const char* pattern) {
    const work_files& work = files();
    run_events window;
    conv_job job;
    for (auto _ : state) {
        job.src[0] = file_stream::open_read(work.source);
        job.dst[0] = output_file::create(work.output);
        job.data_offset = 0;
        job.data_length = job.src[0].size();
        transfer_blocks(job, pattern, window);
        job.src[0].close();
        job.dst[0].discard();
    }
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// The console table as usual, and the fastest repetition of each whole-file
// run kept for the summary: the least disturbed by whatever else the
// machine is doing.
class summary_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> fastest_seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                fastest_seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Repetitions of the whole-file runs are shuffled among each other, so a
    // busy spell of the machine does not fall on one pattern alone. A flag
    // given on the command line comes later and wins.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int arg_count = static_cast<int>(args.size());
    benchmark::Initialize(&arg_count, args.data());
    for (const char* pattern : patterns)
        benchmark::RegisterBenchmark((std::string("permute_block/") + pattern).c_str(),
                                     bm_permute_block, pattern);
    const auto whole_file = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)
            ->Iterations(2)
            ->Repetitions(whole_file_repetitions)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("min", fastest);
    };
    whole_file(benchmark::RegisterBenchmark("transfer/plain_copy", bm_plain_copy));
    for (const char* pattern : patterns)
        whole_file(benchmark::RegisterBenchmark((std::string("transfer/") + pattern).c_str(),
                                                bm_transfer, pattern));

    summary_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto plain = reporter.fastest_seconds.find("transfer/plain_copy");
    if (plain == reporter.fastest_seconds.end()) return 0;
    std::printf("\nwhole-file transfer of %lld bytes, fastest of %d, relative to the plain copy "
                "(target <= 1.15):\n",
                static_cast<long long>(file_bytes), whole_file_repetitions);
    bool all_within = true;
    for (const char* pattern : patterns) {
        const auto found = reporter.fastest_seconds.find(std::string("transfer/") + pattern);
        if (found == reporter.fastest_seconds.end()) continue;
        const double ratio = found->second / plain->second;
        all_within = all_within && ratio <= 1.15;
        std::printf("  %-7s %.3f%s\n", pattern, ratio, ratio <= 1.15 ? "" : "  over target");
    }
    std::printf("%s\n", all_within ? "every pattern within target" : "some patterns over target");
    return 0;
}
