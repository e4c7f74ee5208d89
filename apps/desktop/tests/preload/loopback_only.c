/* A preload library for the program-level tests (LD_PRELOAD): keeps a process and the helper
 * processes it starts on this machine, and says what they tried. Every connect(), sendto(),
 * sendmsg() and sendmmsg() towards an IPv4 or IPv6 address outside the loopback range fails with
 * ENETUNREACH, and every name lookup of a name other than "localhost" fails as an unknown name,
 * so nothing reaches a resolver either (a resolver on 127.0.0.53 still asks outside). Each
 * attempt is appended as one line to the file named by ZR_NET_LOG:
 *
 *   loopback 127.0.0.1:7400      a connection or datagram that stays here (let through)
 *   refused 192.0.2.1:443        one that would have left (refused)
 *   lookup example.org           a name lookup (refused)
 *
 * Other sockets (Unix, netlink) are left alone. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

static void *next_symbol(const char *name) { return dlsym(RTLD_NEXT, name); }

/* One line to ZR_NET_LOG: opened per line with O_APPEND, so every process and thread appends
 * whole lines to one file. */
static void note(const char *what, const char *detail) {
  const char *path = getenv("ZR_NET_LOG");
  if (!path || !*path) return;
  char line[512];
  int length = snprintf(line, sizeof line, "%s %s\n", what, detail);
  if (length <= 0) return;
  if ((size_t)length >= sizeof line) length = sizeof line - 1;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written = write(fd, line, (size_t)length);
  (void)written;
  close(fd);
}

/* 1 when the address leaves the machine (and notes it), 0 when it stays, -1 when it is no
 * internet address at all. */
static int leaves(const struct sockaddr *address, socklen_t length) {
  if (!address) return -1;
  char text[INET6_ADDRSTRLEN + 8] = "";
  char host[INET6_ADDRSTRLEN] = "";
  int local;
  unsigned port;
  if (address->sa_family == AF_INET && length >= (socklen_t)sizeof(struct sockaddr_in)) {
    const struct sockaddr_in *ipv4 = (const struct sockaddr_in *)address;
    local = (ntohl(ipv4->sin_addr.s_addr) >> 24) == 127;
    inet_ntop(AF_INET, &ipv4->sin_addr, host, sizeof host);
    port = ntohs(ipv4->sin_port);
  } else if (address->sa_family == AF_INET6 && length >= (socklen_t)sizeof(struct sockaddr_in6)) {
    const struct sockaddr_in6 *ipv6 = (const struct sockaddr_in6 *)address;
    const struct in6_addr *a = &ipv6->sin6_addr;
    local = IN6_IS_ADDR_LOOPBACK(a) || (IN6_IS_ADDR_V4MAPPED(a) && a->s6_addr[12] == 127);
    inet_ntop(AF_INET6, a, host, sizeof host);
    port = ntohs(ipv6->sin6_port);
  } else {
    return -1;
  }
  snprintf(text, sizeof text, "%s:%u", host, port);
  note(local ? "loopback" : "refused", text);
  return !local;
}

int connect(int fd, const struct sockaddr *address, socklen_t length) {
  static int (*real)(int, const struct sockaddr *, socklen_t);
  if (!real) real = next_symbol("connect");
  if (leaves(address, length) == 1) {
    errno = ENETUNREACH;
    return -1;
  }
  return real(fd, address, length);
}

ssize_t sendto(int fd, const void *data, size_t size, int flags, const struct sockaddr *address, socklen_t length) {
  static ssize_t (*real)(int, const void *, size_t, int, const struct sockaddr *, socklen_t);
  if (!real) real = next_symbol("sendto");
  if (leaves(address, length) == 1) {
    errno = ENETUNREACH;
    return -1;
  }
  return real(fd, data, size, flags, address, length);
}

ssize_t sendmsg(int fd, const struct msghdr *message, int flags) {
  static ssize_t (*real)(int, const struct msghdr *, int);
  if (!real) real = next_symbol("sendmsg");
  if (message && leaves(message->msg_name, message->msg_namelen) == 1) {
    errno = ENETUNREACH;
    return -1;
  }
  return real(fd, message, flags);
}

int sendmmsg(int fd, struct mmsghdr *messages, unsigned int count, int flags) {
  static int (*real)(int, struct mmsghdr *, unsigned int, int);
  if (!real) real = next_symbol("sendmmsg");
  for (unsigned int i = 0; messages && i < count; ++i) {
    if (leaves(messages[i].msg_hdr.msg_name, messages[i].msg_hdr.msg_namelen) == 1) {
      errno = ENETUNREACH;
      return -1;
    }
  }
  return real(fd, messages, count, flags);
}

/* A name that needs no resolver: none at all, "localhost", or an address in numeric form (an
 * address that leaves is refused when it is used). */
static int local_name(const char *name) {
  if (!name || strcasecmp(name, "localhost") == 0 || strcasecmp(name, "localhost.") == 0) return 1;
  unsigned char buffer[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, name, buffer) == 1 || inet_pton(AF_INET6, name, buffer) == 1;
}

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **result) {
  static int (*real)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
  if (!real) real = next_symbol("getaddrinfo");
  if (!local_name(node)) {
    note("lookup", node);
    return EAI_NONAME;
  }
  return real(node, service, hints, result);
}

struct hostent *gethostbyname(const char *name) {
  static struct hostent *(*real)(const char *);
  if (!real) real = next_symbol("gethostbyname");
  if (!local_name(name)) {
    note("lookup", name);
    h_errno = HOST_NOT_FOUND;
    return NULL;
  }
  return real(name);
}

int gethostbyname_r(const char *name, struct hostent *entry, char *buffer, size_t size, struct hostent **result,
                    int *error) {
  static int (*real)(const char *, struct hostent *, char *, size_t, struct hostent **, int *);
  if (!real) real = next_symbol("gethostbyname_r");
  if (!local_name(name)) {
    note("lookup", name);
    *result = NULL;
    *error = HOST_NOT_FOUND;
    return 0;
  }
  return real(name, entry, buffer, size, result, error);
}
