#include "cli/run.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/file_identity.hpp"
#include "cli/output_cleanup.hpp"
#include "cli/progress.hpp"
#include "loadfile/image_converter.hpp"
#include "loadfile/inputs/firmware.hpp"
#include "loadfile/line_terminator.hpp"
#include "loadfile/load_converter.hpp"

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
    Help,
    Version,
    Usage,
    BadWidth,
    BadStartAddress,
    BadInputFormat,
    FromNotFirst,  // bin2load: --from after other arguments
    FromNotTaken,  // load2bin: --from anywhere
    CannotOpenInput,
    OutputIsInput,
    CannotOpenOutput,
    ReadFailed,
    WriteFailed,
    // A line of load2bin's load file that it cannot take.
    NotARecord,
    WrongValueDigits,
    AddressTooLarge,
    OutOfOrder,
    HeaderAmongRecords,
    StartPastFirstRecord,
    Utf16Text,
    // Firmware is read twice, or where its headers say: not from a pipe.
    FirmwareFromAPipe,
    FirmwareRefused,  // firmware that bin2load cannot take: the message says why
    Done,
};

// How a run ended, and what its message quotes: the program name, the width
// or start address as typed, or the path of the file concerned; for a line
// of a load file, its number and what is wrong with it too.
struct Outcome {
    Ending ending;
    const char* subject = "";
    std::uint64_t line_number = 0;
    unsigned value_digits = 0;
    WordWidth word_width = WordWidth::Bits16;
    std::uint32_t start_address = 0;
    std::uint32_t word_address = 0;  // of the first record, below the start address's
    std::string message = {};        // of firmware refused
};

struct RunParameters {
    const char* input_path;
    const char* output_path;
    WordWidth word_width;
    std::uint32_t start_address;
    InputFormat input_format = InputFormat::Binary;
    Firmware firmware = {};  // read and checked before the output is opened
};

// What tells the two programs apart: the usage line's arguments, the help
// text, whether arguments past the start address are ignored, whether
// --from may name the input's format, and the conversion between the open
// files.
struct Program {
    const char* name;
    const char* usage;
    const char* help;
    bool ignores_extra_arguments;
    bool takes_input_format;
    Outcome (*convert)(std::FILE* input, OutputBuffer& output, const RunParameters& parameters);
};

// The bytes the progress line counts are the regions', not the file's.
std::uint64_t bytes_in(const std::vector<Region>& regions)
{
    std::uint64_t total = 0;
    for (const Region& region : regions) {
        total += region.size;
    }
    return total;
}

FirmwareFormat firmware_format_of(InputFormat format)
{
    switch (format) {
    case InputFormat::Elf:
        return FirmwareFormat::Elf;
    case InputFormat::IntelHex:
        return FirmwareFormat::IntelHex;
    default:
        return FirmwareFormat::SRecords;
    }
}

// Firmware is read and checked whole before the output is opened, so that
// a bad file leaves an earlier output as it was; a raw image has nothing to
// check.
std::optional<Outcome> read_firmware(std::FILE* input, RunParameters& parameters)
{
    if (parameters.input_format == InputFormat::Binary) {
        return std::nullopt;
    }
    if (fseeko(input, 0, SEEK_SET) != 0) {
        return Outcome{Ending::FirmwareFromAPipe, parameters.input_path};
    }
    parameters.firmware =
        read_firmware(input, firmware_format_of(parameters.input_format), parameters.input_path);
    if (parameters.firmware.read_failed) {
        return Outcome{Ending::ReadFailed};
    }
    if (parameters.firmware.refusal) {
        Outcome refused{Ending::FirmwareRefused};
        refused.message = *parameters.firmware.refusal;
        return refused;
    }
    return std::nullopt;
}

Outcome write_load_file(std::FILE* input, OutputBuffer& output, const RunParameters& parameters)
{
    ConversionResult result = ConversionResult::Completed;
    if (parameters.input_format == InputFormat::Binary) {
        result = convert_image(input, output, parameters.word_width, parameters.start_address,
                               show_progress);
    } else {
        set_progress_total(bytes_in(parameters.firmware.regions));
        const FirmwareFormat format = firmware_format_of(parameters.input_format);
        result = convert_regions(*firmware_bytes(input, format, parameters.firmware),
                                 parameters.firmware.regions, output, parameters.word_width,
                                 parameters.start_address, show_progress);
    }
    switch (result) {
    case ConversionResult::Completed:
        return {Ending::Done};
    case ConversionResult::ReadFailed:
        return {Ending::ReadFailed};
    case ConversionResult::WriteFailed:
        return {Ending::WriteFailed, parameters.output_path};
    }
    return {Ending::ReadFailed};  // a ConversionResult is one of the three
}

Outcome write_image(std::FILE* input, OutputBuffer& output, const RunParameters& parameters)
{
    const LoadResult result = convert_load_file(input, output, parameters.word_width,
                                                parameters.start_address, show_progress);
    const auto at_line = [&](Ending ending) {
        return Outcome{ending,
                       parameters.input_path,
                       result.line_number,
                       result.value_digits,
                       parameters.word_width,
                       parameters.start_address,
                       result.word_address};
    };
    switch (result.ending) {
    case LoadEnding::Completed:
        return {Ending::Done};
    case LoadEnding::ReadFailed:
        return {Ending::ReadFailed};
    case LoadEnding::WriteFailed:
        return {Ending::WriteFailed, parameters.output_path};
    case LoadEnding::NotARecord:
        return at_line(Ending::NotARecord);
    case LoadEnding::WrongValueDigits:
        return at_line(Ending::WrongValueDigits);
    case LoadEnding::AddressTooLarge:
        return at_line(Ending::AddressTooLarge);
    case LoadEnding::OutOfOrder:
        return at_line(Ending::OutOfOrder);
    case LoadEnding::HeaderAmongRecords:
        return at_line(Ending::HeaderAmongRecords);
    case LoadEnding::StartPastFirstRecord:
        return at_line(Ending::StartPastFirstRecord);
    case LoadEnding::Utf16Text:
        return {Ending::Utf16Text, parameters.input_path};
    case LoadEnding::OutsideMemory:  // an image is no simulator's memory: never here
        break;
    }
    return {Ending::ReadFailed};  // a LoadEnding is one of the above
}

// bin2load's usage line names only 16 and 32 and it ignores arguments past
// the start address: both are how scripts and users have long known it,
// kept on purpose. load2bin, new, says what it takes.
constexpr Program bin2load_program = {
    "bin2load",
    "input-file output-file {16|32}",
    "Usage: bin2load [--from FORMAT] input-file output-file width [start-address]\n"
    "Converts a raw memory image into a memory load file: three header lines\n"
    "when the start address is 0, then one line per word, its word address and\n"
    "its value in hex.\n"
    "\n"
    "  --from FORMAT  first if given (or --from=FORMAT):\n"
    "                 binary: the input is a raw image (the default);\n"
    "                 elf: an ELF file, its loaded sections' bytes at their\n"
    "                 load address; ihex: Intel HEX; srec: S-records;\n"
    "                 words no byte falls in are left out\n"
    "  input-file     the image, read as raw bytes from start to end\n"
    "  output-file    the load file to write, created or emptied\n"
    "  width          the word width in bits: 16, 32 or 64\n"
    "  start-address  in hex, 0 when not given: the byte address of a raw\n"
    "                 image's first byte; with --from, an offset added to\n"
    "                 every byte's own address\n"
    "\n"
    "One message goes to standard error: Done and status 0, or what failed and\n"
    "status 1. load2bin reads a load file back. See bin2load(1).\n",
    true,
    true,
    write_load_file};
constexpr Program load2bin_program = {
    "load2bin",
    "load-file image-file {16|32|64} [start-address]",
    "Usage: load2bin load-file image-file width [start-address]\n"
    "Converts a memory load file back into the raw memory image: each record's\n"
    "word goes where bin2load, at the same width and start address, read it.\n"
    "\n"
    "  load-file      the load file to read, as bin2load writes it or a\n"
    "                 simulation dumps it\n"
    "  image-file     the image to write, created or emptied\n"
    "  width          the word width in bits: 16, 32 or 64\n"
    "  start-address  the byte address of the image's first byte, in hex;\n"
    "                 0 when not given\n"
    "\n"
    "One message goes to standard error: Done and status 0, or what failed (a\n"
    "bad line with its number) and status 1. See load2bin(1).\n",
    false,
    false,
    write_image};

// Both programs' help ends with where the simulators' loaders are, which
// nothing else on a user's machine says.
constexpr const char* loaders_help =
    "The loaders that preload simulated memories from load files (Linux: VPI,\n"
    "DPI-C, VHPIDIRECT) are in the folder that\n"
    "  pkg-config --variable=loaderdir bin2load\n"
    "names.\n";

// A command line of exactly one of these asks for the help or the version.
constexpr std::string_view help_option = "--help";
constexpr std::string_view version_option = "--version";
constexpr int argument_count_with_option = 2;

Outcome convert_files(const Program& program, RunParameters parameters)
{
    prepare_output_cleanup();
    std::FILE* input = std::fopen(parameters.input_path, "rb");
    if (input == nullptr) {
        return {Ending::CannotOpenInput, parameters.input_path};
    }
    // A folder opens on some systems but cannot be read: refused here, before
    // the output (maybe an earlier good file) is emptied.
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
    if (auto refused = read_firmware(input, parameters)) {
        std::fclose(input);
        return *refused;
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
    start_progress(program.name, input);
    Outcome outcome = program.convert(input, output, parameters);
    // A full disk often shows only when the last bytes go out, so the flush
    // and the close count as much as every write before them.
    const bool flushed = output.flush();
    const bool closed = std::fclose(output_file) == 0;
    std::fclose(input);
    yield_to_interrupt();
    if (outcome.ending == Ending::Done && !(flushed && closed)) {
        outcome = {Ending::WriteFailed, parameters.output_path};
    }
    // A file cut short would pass for a whole one.
    if (outcome.ending == Ending::Done) {
        stop_watching_output();
    } else {
        remove_watched_output();
    }
    wipe_progress();
    return outcome;
}

Outcome run_steps(const Program& program, int argc, const char* const argv[])
{
    if (argc == argument_count_with_option && argv[1] == help_option) {
        return {Ending::Help};
    }
    if (argc == argument_count_with_option && argv[1] == version_option) {
        return {Ending::Version};
    }
    // After --from FORMAT (or --from=FORMAT), first of all arguments, the
    // arguments are read as without it, the program's name still first.
    InputFormat input_format = InputFormat::Binary;
    std::vector<const char*> rest;
    if (program.takes_input_format && argc > 1 && is_from_option(argv[1])) {
        const char* joined = format_joined_to(argv[1]);
        const int option_arguments = joined != nullptr ? 1 : 2;
        if (argc <= option_arguments) {
            return {Ending::Usage, argv[0] != nullptr ? argv[0] : ""};
        }
        const char* format_name = joined != nullptr ? joined : argv[2];
        const std::optional<InputFormat> format = read_input_format(format_name);
        if (!format) {
            return {Ending::BadInputFormat, format_name};
        }
        input_format = *format;
        rest.push_back(argv[0]);
        rest.insert(rest.end(), argv + 1 + option_arguments, argv + argc);
        argc -= option_arguments;
        argv = rest.data();
    }
    // Anywhere else, --from would be taken for a file name or a width, or
    // ignored past the start address, and firmware converted as a raw image
    // with "Done".
    for (int k = 1; k < argc; ++k) {
        if (is_from_option(argv[k])) {
            return {program.takes_input_format ? Ending::FromNotFirst : Ending::FromNotTaken,
                    argv[k]};
        }
    }
    if (argc < least_argument_count ||
        (!program.ignores_extra_arguments && argc > argument_count_with_start_address)) {
        // With an empty argument list there is no program name to show.
        return {Ending::Usage, argc > 0 && argv[0] != nullptr ? argv[0] : ""};
    }
    const std::optional<WordWidth> word_width = read_word_width(argv[3]);
    if (!word_width) {
        return {Ending::BadWidth, argv[3]};
    }

    // A start address is read only when it is the last argument; with more
    // arguments after it, bin2load ignores it along with them.
    std::uint32_t start_address = 0;
    if (argc == argument_count_with_start_address) {
        const std::optional<std::uint32_t> read = read_start_address(argv[4]);
        if (!read) {
            return {Ending::BadStartAddress, argv[4]};
        }
        start_address = *read;
    }
    return convert_files(program, {argv[1], argv[2], *word_width, start_address, input_format});
}

// What is wrong on a line of the input; the message goes on to say which
// line of which file.
const char* line_problem(Ending ending)
{
    switch (ending) {
    case Ending::NotARecord:
        return "Not a record";
    case Ending::OutOfOrder:
        return "Record out of order";
    case Ending::HeaderAmongRecords:
        return "Header line among the records";
    default:
        return "Bad line";
    }
}

// The one message of the run and its exit status. The width message has no
// space after its first comma, as users have long seen it. The messages with
// a variable part end in the line terminator; the fixed ones carry their own
// newline, as they always have.
int report(const Program& program, const Outcome& outcome)
{
    const char* subject = outcome.subject;
    const std::uint64_t line = outcome.line_number;
    switch (outcome.ending) {
    // The two answers a user asked for go to standard output.
    case Ending::Help:
        std::fputs(program.help, stdout);
        std::fputs(loaders_help, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case Ending::Version:
        std::printf("%s %s\n", program.name, BIN2LOAD_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case Ending::Usage:
        std::fprintf(stderr, "USAGE:%s%s %s\n", line_terminator, subject, program.usage);
        return 1;
    case Ending::BadWidth:
        std::fprintf(stderr, "Width should be either 16,32, or 64, not %s%s", subject,
                     line_terminator);
        return 1;
    case Ending::BadStartAddress:
        std::fprintf(stderr, "Bad start address: %s%s", subject, line_terminator);
        return 1;
    case Ending::BadInputFormat:
        std::fprintf(stderr, "Input format should be binary, elf, ihex or srec, not %s%s", subject,
                     line_terminator);
        return 1;
    case Ending::FromNotFirst:
        std::fprintf(stderr, "Option --from comes first, before input-file: %s%s", subject,
                     line_terminator);
        return 1;
    case Ending::FromNotTaken:
        std::fputs("load2bin reads load files only: it takes no --from\n", stderr);
        return 1;
    case Ending::FirmwareFromAPipe:
        std::fprintf(stderr, "Cannot read firmware from a pipe: %s: give a file%s", subject,
                     line_terminator);
        return 1;
    case Ending::FirmwareRefused:
        std::fprintf(stderr, "%s%s", outcome.message.c_str(), line_terminator);
        return 1;
    case Ending::NotARecord:
    case Ending::OutOfOrder:
    case Ending::HeaderAmongRecords:
        std::fprintf(stderr, "%s at line %" PRIu64 " of %s%s", line_problem(outcome.ending), line,
                     subject, line_terminator);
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
    case Ending::WrongValueDigits:
        if (const unsigned fits = width_of_value_digits(outcome.value_digits); fits != 0) {
            std::fprintf(stderr,
                         "Value of %u digits fits width %u, not %u, at line %" PRIu64 " of %s%s",
                         outcome.value_digits, fits, width_in_bits(outcome.word_width), line,
                         subject, line_terminator);
        } else {
            std::fprintf(stderr, "Value of %u digits fits no width at line %" PRIu64 " of %s%s",
                         outcome.value_digits, line, subject, line_terminator);
        }
        return 1;
    case Ending::AddressTooLarge:
        std::fprintf(stderr, "Address above %X at line %" PRIu64 " of %s%s",
                     static_cast<unsigned>(word_address_mask(outcome.word_width)), line, subject,
                     line_terminator);
        return 1;
    case Ending::StartPastFirstRecord:
        std::fprintf(stderr,
                     "Start address %X (word address %X) is past the first record, word address "
                     "%X, at line %" PRIu64 " of %s%s",
                     static_cast<unsigned>(outcome.start_address),
                     static_cast<unsigned>(outcome.start_address / word_size(outcome.word_width)),
                     static_cast<unsigned>(outcome.word_address), line, subject, line_terminator);
        return 1;
    case Ending::Utf16Text:
        std::fprintf(stderr, "UTF-16 text in %s: save the load file as ASCII or UTF-8%s", subject,
                     line_terminator);
        return 1;
    case Ending::Done:
        std::fputs("Done\n", stderr);
        return 0;
    }
    return 1;
}

// Messages, and the answers to --help and --version, are the same bytes on
// every platform: the standard streams are text streams on Windows, which
// would end every line in CR LF.
void make_standard_streams_binary()
{
#ifdef _WIN32
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

int run(const Program& program, int argc, const char* const argv[])
{
    make_standard_streams_binary();
    return report(program, run_steps(program, argc, argv));
}

}  // namespace

int run_bin2load(int argc, const char* const argv[])
{
    return run(bin2load_program, argc, argv);
}

int run_load2bin(int argc, const char* const argv[])
{
    return run(load2bin_program, argc, argv);
}

}  // namespace bin2load
