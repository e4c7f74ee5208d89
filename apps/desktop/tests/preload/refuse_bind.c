/* A preload library for the program-level tests (LD_PRELOAD): a bind() of an IPv4 socket to the
 * port named in ZR_REFUSE_BIND_PORT fails with EADDRINUSE, as when that port is taken. Port 0
 * (a port the system picks) is how the program binds its local bridge, so that one start-up
 * step can be made to fail in the real program. Every other bind() is left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

typedef int (*bind_fn)(int, const struct sockaddr*, socklen_t);

int bind(int fd, const struct sockaddr* address, socklen_t length) {
  static bind_fn real_bind;
  if (!real_bind) real_bind = (bind_fn)dlsym(RTLD_NEXT, "bind");
  const char* refused = getenv("ZR_REFUSE_BIND_PORT");
  if (refused && *refused && address && address->sa_family == AF_INET && length >= sizeof(struct sockaddr_in)) {
    const struct sockaddr_in* ipv4 = (const struct sockaddr_in*)address;
    if (ntohs(ipv4->sin_port) == (unsigned)atoi(refused)) {
      errno = EADDRINUSE;
      return -1;
    }
  }
  return real_bind(fd, address, length);
}
