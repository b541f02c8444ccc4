// The end of every run: the console is flushed, one character is read from
// standard input (the pause that keeps a console window readable), then exit.
#pragma once

namespace vantrel {

// Flushes standard output and waits for one character on standard input;
// returns at once at end of input or when standard input is closed.
void console_pause(void);

// The pause, then the end of the process with `status` (-1 shows as 255).
[[noreturn]] void end_run(int status);

}  // namespace vantrel
