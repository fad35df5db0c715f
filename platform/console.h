// The console: how the program's texts reach the user and how it waits for a
// key or reads a typed number.
//
// All console output goes through console_printf: it reaches standard output
// and, while a screen is attached (console_set_hooks), the screen's text
// layer too.
//
// Keys: a key wait ends at the next key press in the window (when the screen
// layer offers one) or on the controlling terminal (/dev/tty, non-canonical,
// no echo, only for the length of the wait; an escape sequence such as an
// arrow key counts as one key). Standard input is never read for keys: it is
// kept for the typed number. With neither source, or in batch mode, a wait
// returns at once, so no run ever hangs for want of a keyboard. While a wait
// has the terminal in raw mode, SIGINT, SIGTERM, SIGHUP and SIGQUIT restore
// it and then take their usual effect; Ctrl-Z restores it before the stop and
// re-arms it after fg.
#pragma once

#include <cstddef>
#include <string>

#include "text/printable.h"

// First thing in main: the standard descriptors 0..2 that are closed
// (korvel >&-) are opened on /dev/null, so that no file the run opens later
// takes their place and receives the console text; and a write error on
// standard output (a full disk, /dev/full) is said once on standard error,
// at the write or at the latest at exit. The run goes on after it and keeps
// its exit status: the analysis and its files are unharmed, only the
// transcript is lost, and the status tells a script what the run did.
void console_start();

// printf-style console output (standard output, mirrored on the screen).
void console_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// printable (text/printable.h), with the console: text from an input file
// made safe to show on a terminal.

// Wait for one key press and discard it.
void console_wait_key();

// Read one float from standard input: the next white-space separated token,
// which must be a number as a whole. A token that is not is consumed, said
// on standard error, `retry_prompt` is printed and the read starts again.
// End of input ends the program: a message on standard error naming
// `what`, exit status 2.
float console_read_float(const char* what, const char* retry_prompt);

// Where console_printf's text goes on the calling thread, for front ends
// that run the analysis in process (a library call, the Python module):
// with a sink set, each text is formatted once and handed to it (data as
// given) in place of standard output and the screen; console_discard drops
// it. nullptr, the default, is the console. The sink is the thread's own, so
// analyses on several threads each keep theirs.
using console_sink = void (*)(void* data, const char* text, std::size_t n);
void console_set_sink(console_sink sink, void* data = nullptr);
void console_discard(void* data, const char* text, std::size_t n);

// Key waits on the calling thread: with a hook set, console_wait_key calls
// it (data as given) in place of everything it does, so that a thread that
// computes ahead of the run's output can note where the wait falls and the
// run wait there, in order. nullptr, the default: the wait. The thread's own.
using console_wait_hook = void (*)(void* data);
void console_set_wait_hook(console_wait_hook hook, void* data = nullptr);

// Quiet: console_printf prints nothing (for reading files whose readers
// echo them, outside the specified dialogue).
void console_set_quiet(bool quiet);

// Batch mode: every key wait returns at once.
void console_set_batch(bool batch);
bool console_batch();

// What the screen layer adds to the console. Every member may be null.
struct console_hooks {
  // Text printed through console_printf, as it was written to standard output.
  void (*text)(const char* s, std::size_t n) = nullptr;
  // Called at the start of every key wait (present the screen, keep it as a
  // picture), also in batch mode.
  void (*before_wait)() = nullptr;
  // Poll the window for a key for at most timeout_ms: 1 a key was pressed,
  // 0 none, -1 there is no window (never was, or it was closed).
  int (*poll_key)(int timeout_ms) = nullptr;
};
void console_set_hooks(const console_hooks& hooks);

// Test seam: the terminal device that key waits use ("" = none).
// Default "/dev/tty".
void console_set_tty_path(const std::string& path);
