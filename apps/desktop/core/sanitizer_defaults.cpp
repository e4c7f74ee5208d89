// Defaults for the undefined-behaviour sanitizer's runtime, linked into the program only when
// it is built with that sanitizer, so that everyone who runs the sanitized program gets them.
//
// WebKit's script engine is built without RTTI and releases its own shared pointers through
// libstdc++'s reference-count template; the program's sanitized copy of that template is the
// one the engine calls, and its vptr check then fires on the engine's objects, which carry no
// type information (libjavascriptcoregtk-4.1, as its virtual machine goes, some seconds after
// the start). That report is false: only that template's release path is exempt, and only from
// that one check.
#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view kSuppressions = "vptr:std::_Sp_counted_base<*>::_M_release_last_use\n";

}  // namespace

// The runtime reads suppressions only from a file: the built-in list is handed to it as an
// anonymous file in memory, made at the first call (while the runtime starts, so nothing here
// allocates or formats through the C library). Options given in UBSAN_OPTIONS still win.
extern "C" const char* __ubsan_default_options() {
  static char options[64];
  if (options[0] != '\0') return options;
  const int fd = memfd_create("zr-ubsan-suppressions", MFD_CLOEXEC);
  if (fd < 0) return "";
  if (write(fd, kSuppressions.data(), kSuppressions.size()) != static_cast<ssize_t>(kSuppressions.size())) {
    close(fd);
    return "";
  }
  constexpr std::string_view kOption = "suppressions=/proc/self/fd/";
  char* end = kOption.copy(options, kOption.size()) + options;
  *std::to_chars(end, options + sizeof options - 1, fd).ptr = '\0';
  return options;
}
