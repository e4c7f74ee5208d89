// zr-xscript DISPLAY: a scripted X screen for whole-program tests: it paints, grabs, plays a
// user's mouse and keys, and watches the input that reaches the screen.
//
// Commands, one per line on standard input, each answered by one line on standard output that
// begins with "ok" or "error":
//   fill X Y W H RRGGBB     a rectangle of one colour on the root window
//   grab PATH               the root window as BGRX bytes into PATH: "ok W H"
//   pointer                 "ok X Y BUTTON_MASK"
//   keys                    "ok NAME …": the keysyms of the keys held down
//   move X Y                the pointer to X, Y (XTest, as a user's mouse)
//   button N down|up        press or release pointer button N
//   key KEYSYM down|up      press or release the key of KEYSYM (an X name: "a", "Shift_L")
//   place W H TEXT          the shown top-level windows whose title holds TEXT to 0, 0 and
//                           W × H (as a user's resize: these screens have no window manager):
//                           "ok COUNT"
//   titles                  "ok HEX …": the titles of the shown top-level windows, each as the
//                           hexadecimal digits of its UTF-8 bytes
//   watch                   from now on "ev motion X Y", "ev press|release BUTTON X Y",
//                           "ev key-press|key-release NAME" lines as input reaches the screen
//   quit
#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "commands.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: zr-xscript DISPLAY\n";
    return 2;
  }
  auto session = zr::xscript::Session::open(argv[1]);
  if (!session) {
    std::cerr << "zr-xscript: não foi possível abrir o display " << argv[1] << "\n";
    return 1;
  }
  std::string pending;
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {session->connection(), POLLIN, 0}};
    if (poll(fds, 2, 100) < 0) continue;
    session->report_events(std::cout);
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char chunk[4096];
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!session->run(line, std::cout)) return 0;
      }
    }
    std::cout.flush();
  }
  return 0;
}
