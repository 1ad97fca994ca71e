#pragma once

#include <signal.h>

namespace bin2load {

// A dump's new file is only a part of a dump until it takes its name: a
// signal that ends the simulation meanwhile (Ctrl-C, SIGTERM, a hangup, a
// CPU-time limit) removes it, and then ends the simulation as the signal
// would have. Only signals whose action is still the default are taken, and
// only while a new file is watched: a simulator's own handlers, and signals
// it ignores (nohup's hangup), stay as they are, and the default comes back
// when the dump ends.

// Watches the new file `name` in the open `folder`; the name must stay
// valid until stop_watching_new_file. Call with the signals held (see
// hold_interrupts), from creating the file until it is watched.
void watch_new_file(int folder, const char* name);

// The new file has its name, or is removed: a signal from now on finds
// nothing to remove.
void stop_watching_new_file();

// Holds the signals that end a simulation, and lets them go again; one
// that arrived meanwhile is delivered then.
void hold_interrupts(sigset_t& previous_mask);
void release_interrupts(const sigset_t& previous_mask);

}  // namespace bin2load
