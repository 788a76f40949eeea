// Runs of the executable started beside the test, and one the test holds
// still at a chosen moment, so that a second run meets it there whatever the
// machine's load: that run is traced (ptrace) and stops at each system call
// until the test's condition holds; it stays stopped until let go.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vask::bad_input {

// The executable started in dir, its output and errors in log_stem.out/.err
// (beside dir); as the user uid when given (the suite must run as root);
// traced, it stops before its first instruction for the tracing test, and
// where the machine refuses the trace (the test itself traced, as under
// strace -f, or ptrace forbidden) it ends with status 126 and *trace_errno
// set to the refusal's errno.
pid_t start_exe(const std::filesystem::path& dir, const std::vector<std::string>& args,
                const std::filesystem::path& log_stem, uid_t uid = static_cast<uid_t>(-1), bool traced = false,
                int* trace_errno = nullptr);

class held_run {
 public:
  // Started in dir; standard output and error go to log_stem.out and .err.
  held_run(const std::filesystem::path& dir, const std::vector<std::string>& args,
           const std::filesystem::path& log_stem);
  ~held_run();  // a run still held is let go and waited for
  held_run(const held_run&) = delete;
  held_run& operator=(const held_run&) = delete;
  // Lets the run go one system call at a time until at_stop(pid) holds at a
  // stop (true: the run stays stopped there) or the run ends (false).
  bool hold_when(const std::function<bool(pid_t)>& at_stop);
  // Lets the run go on untraced and waits for its end: the exit status, or
  // 128 + the signal that ended it.
  int finish();
  std::string err() const;
  // Why the run could not be held, naming ptrace ("ptrace refused
  // (PTRACE_TRACEME: Operation not permitted): this test needs ptrace"); ""
  // while the trace holds. A test says this rather than blame the program.
  const std::string& refusal() const { return refusal_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
  std::filesystem::path log_stem_;
  std::string refusal_;
  void refused(const char* request, int error);
};

// At a stop: whether the process holds an exclusive flock on the file under
// the name (read from /proc/locks, which takes no lock itself).
bool holds_exclusive_flock(pid_t pid, const std::filesystem::path& file);
// At a stop: whether the process is entering a sleep (as between the tries
// on a held lock).
bool entering_sleep(pid_t pid);

}  // namespace vask::bad_input
