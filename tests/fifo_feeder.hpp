// A named pipe fed from a thread of the test: its text goes to the first
// reader, and any later reader gets at once an empty pipe, so a reader that
// opens the pipe a second time reads nothing rather than waiting for good.
// A program that must read a pipe once shows it so in a test: a second
// read sees no data, never a hang.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

namespace vask::test {

class fifo_feeder {
 public:
  fifo_feeder(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {
    std::remove(path_.c_str());
    ok_ = mkfifo(path_.c_str(), 0600) == 0;
    if (ok_) thread_ = std::thread([this] { feed(); });
  }
  ~fifo_feeder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    std::remove(path_.c_str());
  }
  fifo_feeder(const fifo_feeder&) = delete;
  fifo_feeder& operator=(const fifo_feeder&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  // A write end opened without blocking exists only while a reader has the
  // pipe open (or waits in its open), so polling never blocks the thread.
  int open_for_reader() const {
    for (;;) {
      if (stop_) return -1;
      int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) return fd;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void feed() {
    // a reader that ends early makes a write fail, not the test process end
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    int fd = open_for_reader();
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (size_t done = 0; done < text_.size();) {
      ssize_t n = write(fd, text_.data() + done, text_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    while ((fd = open_for_reader()) >= 0) {
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string path_, text_;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vask::test
