#include "cli/run.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "cli/arguments.hpp"
#include "cli/file_identity.hpp"
#include "cli/output_cleanup.hpp"
#include "loadfile/image_converter.hpp"
#include "loadfile/line_terminator.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace bin2load {

namespace {

// Argument counts, the program name included.
constexpr int least_argument_count = 4;
constexpr int argument_count_with_start_address = 5;

enum class Ending {
    Usage,
    BadWidth,
    BadStartAddress,
    CannotOpenInput,
    OutputIsInput,
    CannotOpenOutput,
    ReadFailed,
    WriteFailed,
    Done,
};

// How a run ended, and the argument its message quotes: the program name,
// the width or start address as typed, or the path of the file concerned.
struct Outcome {
    Ending ending;
    const char* subject = "";
};

struct RunParameters {
    const char* input_path;
    const char* output_path;
    WordWidth word_width;
    std::uint32_t start_address;
};

Outcome convert_files(const RunParameters& parameters)
{
    prepare_output_cleanup();
    std::FILE* input = std::fopen(parameters.input_path, "rb");
    if (input == nullptr) {
        return {Ending::CannotOpenInput, parameters.input_path};
    }
    // A folder opens on some systems but cannot be read: refused here, before
    // the output (maybe an earlier good load file) is emptied.
    if (is_folder(input)) {
        std::fclose(input);
        return {Ending::CannotOpenInput, parameters.input_path};
    }
    // Opening the output empties it, which would destroy an input that is
    // the same file before it is read. Where that cannot be known, nothing
    // is emptied either.
    switch (find_output_target(input, parameters.output_path)) {
    case OutputTarget::Elsewhere:
        break;
    case OutputTarget::InputItself:
        std::fclose(input);
        return {Ending::OutputIsInput, parameters.output_path};
    case OutputTarget::Unknown:
        std::fclose(input);
        return {Ending::CannotOpenOutput, parameters.output_path};
    }
    std::FILE* output_file = open_watched_output(parameters.output_path);
    if (output_file == nullptr) {
        std::fclose(input);
        return {Ending::CannotOpenOutput, parameters.output_path};
    }

    // The output buffer hands over whole pages; a second buffer in the FILE
    // would only split each of them into two writes.
    std::setvbuf(output_file, nullptr, _IONBF, 0);
    OutputBuffer output(output_file);
    const ConversionResult result =
        convert_image(input, output, parameters.word_width, parameters.start_address);
    // A full disk often shows only when the last bytes go out, so the flush
    // and the close count as much as every write before them.
    const bool flushed = output.flush();
    const bool closed = std::fclose(output_file) == 0;
    std::fclose(input);

    Outcome outcome = {Ending::Done};
    if (result == ConversionResult::ReadFailed) {
        outcome = {Ending::ReadFailed};
    } else if (result == ConversionResult::WriteFailed || !flushed || !closed) {
        outcome = {Ending::WriteFailed, parameters.output_path};
    }
    // A load file cut short would pass for a whole one.
    if (outcome.ending == Ending::Done) {
        stop_watching_output();
    } else {
        remove_watched_output();
    }
    return outcome;
}

Outcome run_steps(int argc, const char* const argv[])
{
    if (argc < least_argument_count) {
        // With an empty argument list there is no program name to show.
        return {Ending::Usage, argc > 0 && argv[0] != nullptr ? argv[0] : ""};
    }
    const std::optional<WordWidth> word_width = read_word_width(argv[3]);
    if (!word_width) {
        return {Ending::BadWidth, argv[3]};
    }

    // A start address is read only when it is the last argument; with more
    // arguments after it, it is ignored along with them.
    std::uint32_t start_address = 0;
    if (argc == argument_count_with_start_address) {
        const std::optional<std::uint32_t> read = read_start_address(argv[4]);
        if (!read) {
            return {Ending::BadStartAddress, argv[4]};
        }
        start_address = *read;
    }
    return convert_files({argv[1], argv[2], *word_width, start_address});
}

// The one message of the run and its exit status. The usage line names only
// 16 and 32 and the width message has no space after its first comma: both
// are the program's words as scripts and users have long seen them, kept on
// purpose. The messages with a variable part end in the line terminator; the
// fixed ones carry their own newline, as they always have.
int report(const Outcome& outcome)
{
    const char* subject = outcome.subject;
    switch (outcome.ending) {
    case Ending::Usage:
        std::fprintf(stderr, "USAGE:%s%s input-file output-file {16|32}\n", line_terminator,
                     subject);
        return 1;
    case Ending::BadWidth:
        std::fprintf(stderr, "Width should be either 16,32, or 64, not %s%s", subject,
                     line_terminator);
        return 1;
    case Ending::BadStartAddress:
        std::fprintf(stderr, "Bad start address: %s%s", subject, line_terminator);
        return 1;
    case Ending::CannotOpenInput:
        std::fprintf(stderr, "Cannot open input file %s%s", subject, line_terminator);
        return 1;
    case Ending::OutputIsInput:
        std::fprintf(stderr, "Output file is the input file: %s%s", subject, line_terminator);
        return 1;
    case Ending::CannotOpenOutput:
        std::fprintf(stderr, "Cannot open output file %s%s", subject, line_terminator);
        return 1;
    case Ending::ReadFailed:
        std::fputs("I/O error\n", stderr);
        return 1;
    case Ending::WriteFailed:
        std::fprintf(stderr, "Cannot write output file %s%s", subject, line_terminator);
        return 1;
    case Ending::Done:
        std::fputs("Done\n", stderr);
        return 0;
    }
    return 1;
}

// Messages are the same bytes on every platform: standard error is a text
// stream on Windows, which would end every line in CR LF.
void make_standard_error_binary()
{
#ifdef _WIN32
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace

int run(int argc, const char* const argv[])
{
    make_standard_error_binary();
    return report(run_steps(argc, argv));
}

}  // namespace bin2load
