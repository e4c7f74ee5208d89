// Defaults for the sanitizers' runtimes, linked into the program only when it is built with
// them, so that everyone who runs the sanitized program gets them, not only the tests.
#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

namespace {

// WebKit's script engine is built without RTTI and releases its own shared pointers through
// libstdc++'s reference-count template; the program's sanitized copy of that template is the
// one the engine calls, and its vptr check then fires on the engine's objects, which carry no
// type information (from libjavascriptcoregtk-4.1, as its virtual machine goes once the page
// has rested for some seconds). That report is false: only that template's release path is
// exempt, and only from that one check.
constexpr std::string_view kUndefinedSuppressions = "vptr:std::_Sp_counted_base<*>::_M_release_last_use\n";

}  // namespace

// The leak checker at the end: GTK, WebKit and the libraries under them keep caches, one-time
// set-up and the script engine's heap for the life of the process by design. Their reports are
// left out by library, nothing of ours (the list the GTK tests use as well).
extern "C" const char* __lsan_default_suppressions() {
  return
#include "foreign_leaks.inc"
      ;
}

// The undefined-behaviour sanitizer reads suppressions only from a file: the built-in list is
// handed to it as an anonymous file in memory, made at the first call (while the runtime starts,
// so nothing here allocates or formats through the C library). UBSAN_OPTIONS still wins.
extern "C" const char* __ubsan_default_options() {
  static char options[64];
  if (options[0] != '\0') return options;
  const int fd = memfd_create("zr-ubsan-suppressions", MFD_CLOEXEC);
  if (fd < 0) return "";
  const auto size = static_cast<ssize_t>(kUndefinedSuppressions.size());
  if (write(fd, kUndefinedSuppressions.data(), kUndefinedSuppressions.size()) != size) {
    close(fd);
    return "";
  }
  constexpr std::string_view kOption = "suppressions=/proc/self/fd/";
  char* end = options + kOption.copy(options, kOption.size());
  *std::to_chars(end, options + sizeof options - 1, fd).ptr = '\0';
  return options;
}
