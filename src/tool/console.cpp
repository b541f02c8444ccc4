// The end of every run: the console is flushed, one character is read from
// standard input (the pause that keeps a console window readable), then exit.
#include "tool/console.h"

#include <cstdio>
#include <cstdlib>

namespace vantrel {

void console_pause(void) {
    // Everything printed so far must be visible before we wait: a pipe or a
    // file would otherwise hold it until the exit.
    std::fflush(stdout);
    (void)std::getchar();
}

void end_run(int status) {
    console_pause();
    std::exit(status);
}

}  // namespace vantrel
