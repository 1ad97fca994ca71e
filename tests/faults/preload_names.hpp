#pragma once

// What the fault tests and their preload (fail_nth_call.cpp) say to each
// other: the environment variables that steer the preload, and how it names
// the calls it counts.

namespace preload {

// The number of the call to fail, from 1.
inline constexpr char fail_nth_call[] = "FAIL_NTH_CALL";
// The number of the call after which the preload raises a signal, and the signal.
inline constexpr char signal_after_nth_call[] = "SIGNAL_AFTER_NTH_CALL";
inline constexpr char signal_to_raise[] = "SIGNAL_TO_RAISE";
// A path whose status (stat, lstat) cannot be read: the call fails with EIO.
inline constexpr char fail_status_of[] = "FAIL_STATUS_OF";
// A file in which the preload names each call when the program ends, a line each.
inline constexpr char list_calls_in[] = "LIST_CALLS_IN";

// A call is named by its function and by how its file was opened:
// "fopen r", "fread r", "fwrite w", "fclose w", ...
inline constexpr char for_reading[] = " r";
inline constexpr char for_writing[] = " w";

}  // namespace preload
