// An input that cannot hang the run: a FIFO, pipe or device is read through
// a stream whose every read waits at most a given time for data, so a FIFO
// nobody writes to, or a writer that stops without closing, ends the read
// rather than blocking it for ever. A writer that closes is read to its end.
// Regular files and standard input open as open_file opens them.
#pragma once

#include <cstdio>
#include <string>

namespace vask {

// How long a read of such an input waits for its next data.
inline constexpr int INPUT_IDLE_SECONDS = 10;

class idle_input {
 public:
  idle_input(const std::string& name, int idle_ms = INPUT_IDLE_SECONDS * 1000);
  ~idle_input();
  idle_input(const idle_input&) = delete;
  idle_input& operator=(const idle_input&) = delete;
  FILE* get() const { return fp_; }
  // Closes the stream; ends the run ("[e] NAME: nothing to read for N s
  // ...") when a read waited in vain, or with the read error.
  void close();

  struct wait_state {
    int fd = -1;
    int idle_ms = 0;
    bool idle = false;  // a read waited its time in vain
  };

 private:
  std::string name_;
  wait_state state_;
  FILE* fp_ = nullptr;
};

}  // namespace vask
