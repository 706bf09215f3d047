// Preloaded into the program: each file made new whose name begins with
// SLOW_TEMPORARY is held a second once made, as a loaded machine may hold
// the program there, so that a signal lands before the program has noted it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" int openat(int directory, const char* name, int flags, ...) {
  using Open = int (*)(int, const char*, int, ...);
  static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "openat"));
  static const char* const slow = std::getenv("SLOW_TEMPORARY");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, mode_t);
    va_end(rest);
  }
  const int fd = real(directory, name, flags, mode);
  if (fd >= 0 && (flags & O_EXCL) != 0 && slow && std::strncmp(name, slow, std::strlen(slow)) == 0)
    sleep(1);
  return fd;
}
