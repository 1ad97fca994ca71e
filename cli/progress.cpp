#include "cli/progress.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "cli/file_identity.hpp"
#include "cli/terminal.hpp"

namespace bin2load {

namespace {

using Clock = std::chrono::steady_clock;

// A run that ends within this shows nothing but its message.
constexpr auto quiet_start = std::chrono::seconds(1);
// Redrawn at most this often: more would only flicker.
constexpr auto redraw_interval = std::chrono::milliseconds(250);
constexpr std::size_t longest_line = 100;

struct Progress {
    bool shown = false;  // whether this run may draw at all
    const char* program = "";
    std::optional<std::uint64_t> total;  // the input's size, when known
    Clock::time_point start;
    Clock::time_point next_draw;
};

Progress progress;

// How many characters of the drawn line stand on the terminal; read by the
// signal handler at any moment.
std::atomic<std::size_t> drawn_length = 0;
static_assert(std::atomic<std::size_t>::is_always_lock_free);

constexpr std::array<char, longest_line> spaces = [] {
    std::array<char, longest_line> blank{};
    blank.fill(' ');
    return blank;
}();

// Async-signal-safe: only writes from fixed buffers.
void wipe(std::size_t length)
{
    write_to_standard_error("\r", 1);
    write_to_standard_error(spaces.data(), length);
    write_to_standard_error("\r", 1);
}

// A number of bytes in the unit that keeps it short: "812 KiB", "3.4 GiB".
void append_size(char*& out, const char* end, double bytes)
{
    constexpr const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < std::size(units)) {
        bytes /= 1024;
        ++unit;
    }
    const int written =
        std::snprintf(out, static_cast<std::size_t>(end - out),
                      bytes < 10 && unit > 0 ? "%.1f %s" : "%.0f %s", bytes, units[unit]);
    out += std::clamp(written, 0, static_cast<int>(end - out) - 1);
}

void append_text(char*& out, const char* end, const char* text)
{
    const int written = std::snprintf(out, static_cast<std::size_t>(end - out), "%s", text);
    out += std::clamp(written, 0, static_cast<int>(end - out) - 1);
}

void draw(std::uint64_t bytes_read, Clock::time_point now)
{
    std::array<char, longest_line + 1> line;
    char* out = line.data();
    const char* end = line.data() + line.size();
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    const double rate = static_cast<double>(bytes_read) / seconds;

    // A file that grew while it was read has no share or time left to show.
    const bool within_total = progress.total && *progress.total >= bytes_read;

    append_text(out, end, progress.program);
    append_text(out, end, ": ");
    append_size(out, end, static_cast<double>(bytes_read));
    if (within_total && *progress.total > 0) {
        char share[64];
        append_text(out, end, " of ");
        append_size(out, end, static_cast<double>(*progress.total));
        std::snprintf(share, sizeof share, " (%.0f%%)",
                      100.0 * static_cast<double>(bytes_read) /
                          static_cast<double>(*progress.total));
        append_text(out, end, share);
    } else {
        append_text(out, end, " read");
    }
    append_text(out, end, ", ");
    append_size(out, end, rate);
    append_text(out, end, "/s");
    if (within_total && rate > 0) {
        char left[64];
        std::snprintf(left, sizeof left, ", %.0f s left",
                      static_cast<double>(*progress.total - bytes_read) / rate);
        append_text(out, end, left);
    }

    // Over the line before, covering what is left of a longer one.
    const auto length = static_cast<std::size_t>(out - line.data());
    const std::size_t before = drawn_length.load();
    write_to_standard_error("\r", 1);
    write_to_standard_error(line.data(), length);
    if (before > length) {
        write_to_standard_error(spaces.data(), before - length);
    }
    drawn_length = std::max(before, length);
}

}  // namespace

void start_progress(const char* program, std::FILE* input)
{
    progress.shown = standard_error_is_terminal();
    progress.program = program;
    progress.total = regular_file_size(input);
    progress.start = Clock::now();
    progress.next_draw = progress.start + quiet_start;
}

void set_progress_total(std::uint64_t total)
{
    progress.total = total;
}

void show_progress(std::uint64_t bytes_read)
{
    if (!progress.shown) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now >= progress.next_draw) {
        draw(bytes_read, now);
        progress.next_draw = now + redraw_interval;
    }
}

void wipe_progress()
{
    const std::size_t length = drawn_length.exchange(0);
    if (length > 0) {
        wipe(length);
    }
}

}  // namespace bin2load
