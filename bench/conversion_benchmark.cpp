// Formatting throughput of the record-by-record path and of every batch
// kernel this machine runs, against a plain one-fprintf-per-line conversion,
// on the same 64 MiB pseudo-random image, writing to /dev/null. The paths of
// the program format the image from memory, block by block as the converter
// does, so that only formatting is measured; the fprintf baseline reads it
// from a file in the page cache, which is little beside its formatting.
// Then reading that load file back from memory into /dev/null: line by line
// with the plain reader, and through every kernel's fast path. Prints a
// table of each per width, in MB of image per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "loadfile/image_converter.hpp"
#include "loadfile/kernels/batch.hpp"
#include "loadfile/load_converter.hpp"
#include "reference/reference_converter.hpp"

namespace {

using namespace bin2load;

constexpr std::size_t image_size = 64 << 20;

std::FILE* image_file()
{
    static std::FILE* file = [] {
        std::FILE* made = std::tmpfile();
        std::mt19937_64 generator(2026);
        std::vector<std::uint64_t> chunk(1 << 16);
        for (std::size_t written = 0; written < image_size; written += chunk.size() * 8) {
            for (std::uint64_t& word : chunk) {
                word = generator();
            }
            std::fwrite(chunk.data(), 8, chunk.size(), made);
        }
        std::fflush(made);
        return made;
    }();
    std::rewind(file);
    return file;
}

const std::vector<unsigned char>& image_in_memory()
{
    static const std::vector<unsigned char> image = [] {
        std::vector<unsigned char> bytes(image_size);
        const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), image_file());
        bytes.resize(read);
        return bytes;
    }();
    return image;
}

void format_to_null(benchmark::State& state, WordWidth width, const BatchKernel* kernel)
{
    const std::vector<unsigned char>& image = image_in_memory();
    std::FILE* null = std::fopen("/dev/null", "wb");
    std::setvbuf(null, nullptr, _IONBF, 0);  // as the program does
    OutputBuffer output(null);
    for (auto _ : state) {
        for (std::size_t at = 0; at < image.size(); at += block_size) {
            write_words(output, width, image.data() + at, block_size / word_size(width),
                        static_cast<std::uint32_t>(at / word_size(width)), *kernel);
        }
        output.flush();
    }
    std::fclose(null);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

void fprintf_to_null(benchmark::State& state, WordWidth width)
{
    std::FILE* null = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        reference::convert_with_fprintf(image_file(), null, width_in_bits(width), 0);
        std::fflush(null);
    }
    std::fclose(null);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

// The load file of the image at `width`, as the program writes it.
const std::string& load_file(WordWidth width)
{
    static std::map<WordWidth, std::string> made;
    std::string& text = made[width];
    if (text.empty()) {
        std::FILE* file = std::tmpfile();
        std::FILE* input = image_file();
        {
            OutputBuffer output(file);
            convert_image(input, output, width, 0);
            output.flush();
        }
        text.resize(static_cast<std::size_t>(std::ftell(file)));
        std::rewind(file);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
    }
    return text;
}

void read_to_null(benchmark::State& state, WordWidth width, const BatchKernel* kernel)
{
    std::string& text = const_cast<std::string&>(load_file(width));
    std::FILE* null = std::fopen("/dev/null", "wb");
    std::setvbuf(null, nullptr, _IONBF, 0);
    OutputBuffer output(null);
    for (auto _ : state) {
        std::FILE* input = fmemopen(text.data(), text.size(), "rb");
        convert_load_file(input, output, width, 0, kernel);
        output.flush();
        std::fclose(input);
    }
    std::fclose(null);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

std::string name_of(const char* path, WordWidth width)
{
    return std::string(path) + "/" + std::to_string(width_in_bits(width));
}

// The paths of reading back, in the order of the table's columns.
std::vector<std::string> register_reading_benchmarks()
{
    std::vector<std::string> paths = {"read/lines"};
    for (const BatchKernel* kernel : batch_kernels()) {
        if (kernel->runs_here()) {
            paths.push_back(std::string("read/") + kernel->name);
        }
    }
    for (WordWidth width : all_word_widths) {
        benchmark::RegisterBenchmark(name_of("read/lines", width).c_str(), read_to_null, width,
                                     nullptr)
            ->Unit(benchmark::kMillisecond);
        for (const BatchKernel* kernel : batch_kernels()) {
            if (kernel->runs_here()) {
                benchmark::RegisterBenchmark(
                    name_of((std::string("read/") + kernel->name).c_str(), width).c_str(),
                    read_to_null, width, kernel)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return paths;
}

// The paths measured, in the order of the table's columns.
std::vector<std::string> register_benchmarks()
{
    std::vector<std::string> paths;
    for (const BatchKernel* kernel : batch_kernels()) {
        if (kernel->runs_here()) {
            paths.emplace_back(kernel->name);
        }
    }
    for (WordWidth width : all_word_widths) {
        for (const BatchKernel* kernel : batch_kernels()) {
            if (kernel->runs_here()) {
                benchmark::RegisterBenchmark(name_of(kernel->name, width).c_str(), format_to_null,
                                             width, kernel)
                    ->Unit(benchmark::kMillisecond);
            }
        }
        benchmark::RegisterBenchmark(name_of("fprintf", width).c_str(), fprintf_to_null, width)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }
    paths.emplace_back("fprintf");
    return paths;
}

// Keeps each run's bytes per second so the table can be printed at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end()) {
                std::string name = run.benchmark_name();
                name = name.substr(0, name.find("/iterations"));
                throughput[name] = found->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> throughput;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::vector<std::string> paths = register_benchmarks();
    const std::vector<std::string> reading = register_reading_benchmarks();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Image bytes per second; then how many times faster than records and than fprintf.
    std::printf("\n%-6s", "width");
    for (const std::string& path : paths) {
        std::printf(" %12s", path.c_str());
    }
    std::printf("   (MB/s of image)\n");
    for (WordWidth width : all_word_widths) {
        std::printf("%-6u", width_in_bits(width));
        for (const std::string& path : paths) {
            std::printf(" %12.0f", reporter.throughput[name_of(path.c_str(), width)] / 1e6);
        }
        std::printf("\n");
    }
    for (const char* against : {"records", "fprintf"}) {
        std::printf("\ntimes as fast as %s:\n", against);
        for (WordWidth width : all_word_widths) {
            std::printf("%-6u", width_in_bits(width));
            const double base = reporter.throughput[name_of(against, width)];
            for (const std::string& path : paths) {
                const double speed = reporter.throughput[name_of(path.c_str(), width)];
                std::printf(" %11.1fx", base > 0 ? speed / base : 0.0);
            }
            std::printf("\n");
        }
    }

    std::printf("\nreading back, %-6s", "width");
    for (const std::string& path : reading) {
        std::printf(" %14s", path.c_str());
    }
    std::printf("   (MB/s of image; times as fast as read/lines)\n");
    for (WordWidth width : all_word_widths) {
        std::printf("%-20u", width_in_bits(width));
        const double base = reporter.throughput[name_of("read/lines", width)];
        for (const std::string& path : reading) {
            const double speed = reporter.throughput[name_of(path.c_str(), width)];
            std::printf(" %7.0f (%4.1fx)", speed / 1e6, base > 0 ? speed / base : 0.0);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
