// Reading a FIFO, pipe or device with a bound on each wait: see idle_input.hpp.
#include "files/idle_input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "support/error.hpp"

namespace vask {

namespace {

ssize_t read_waiting(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<idle_input::wait_state*>(cookie);
  for (;;) {
    // waits before reading: a FIFO no writer has opened yet reads as its
    // end at once, but poll waits for the first writer (and reports no
    // hang-up before one has come and gone)
    pollfd p{s->fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, s->idle_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      s->idle = ready == 0;
      if (ready == 0) errno = ETIMEDOUT;
      return -1;
    }
    const ssize_t n = ::read(s->fd, buf, size);
    if (n >= 0) return n;  // 0: every writer closed, the end
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

int close_fd(void* cookie) { return ::close(static_cast<idle_input::wait_state*>(cookie)->fd); }

}  // namespace

idle_input::idle_input(const std::string& name, int idle_ms) : name_(name) {
  state_.idle_ms = idle_ms;
  struct stat st {};
  if (is_stdin(name) || ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    fp_ = open_file(name, "r");  // its own messages for a missing name or a folder
    return;
  }
  check_claimed(name, open_for::reading);  // as open_file does: no side door past the claim step
  // without O_NONBLOCK the open of a FIFO waits for a writer, with no bound
  errno = 0;
  state_.fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (state_.fd < 0) fatal("open_file <%s> failed: %s\n", name.c_str(), std::strerror(errno));
  const cookie_io_functions_t io{read_waiting, nullptr, nullptr, close_fd};
  fp_ = ::fopencookie(&state_, "r", io);
  if (fp_ == nullptr) {
    ::close(state_.fd);
    fatal("open_file <%s> failed: %s\n", name.c_str(), std::strerror(errno));
  }
}

idle_input::~idle_input() {
  // unwinding: no checks, never a throw
  if (fp_ != nullptr && fp_ != stdin) std::fclose(fp_);
}

void idle_input::close() {
  FILE* fp = fp_;
  fp_ = nullptr;
  if (fp == nullptr) return;
  const bool failed = std::ferror(fp) != 0;
  const int err = errno;
  if (fp != stdin) std::fclose(fp);
  if (state_.idle)
    fatal("[e] %s: nothing to read for %g s -- not read further\n", name_.c_str(), state_.idle_ms / 1000.0);
  if (failed) fatal("[e] %s: read error: %s\n", name_.c_str(), std::strerror(err));
}

}  // namespace vask
