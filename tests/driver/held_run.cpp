// Runs of the executable beside the test, and one held still: see held_run.hpp.
#include "driver/held_run.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "test_util.hpp"

namespace vask::bad_input {

namespace {
int status_of(int ws) { return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws); }
}  // namespace

pid_t start_exe(const std::filesystem::path& dir, const std::vector<std::string>& args,
                const std::filesystem::path& log_stem, uid_t uid, bool traced, int* trace_errno) {
  std::vector<std::string> words{VASK_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = log_stem.string() + ".out", err = log_stem.string() + ".err";
  // the child's refused trace comes back as its errno; the exec closes the pipe
  int refusal[2] = {-1, -1};
  if (traced && pipe2(refusal, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // opened while still root: the other user need not reach the checkout's
    // folders (a clone in a mktemp folder), only run the file itself
    const int exe = open(VASK_EXE, O_RDONLY | O_CLOEXEC);
    if (o < 0 || e < 0 || exe < 0 || chdir(dir.c_str()) != 0) _exit(126);
    if (uid != static_cast<uid_t>(-1) &&
        (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0))
      _exit(126);
    if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      const int error = errno;
      if (write(refusal[1], &error, sizeof error) != static_cast<ssize_t>(sizeof error)) _exit(125);
      _exit(126);
    }
    dup2(o, 1);
    dup2(e, 2);
    fexecve(exe, argv.data(), environ);
    _exit(127);
  }
  if (traced) {
    close(refusal[1]);
    int error = 0;
    // at the exec the pipe closes empty; a child that ends before it may
    // have written nothing either
    if (pid > 0 && read(refusal[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error) &&
        trace_errno != nullptr)
      *trace_errno = error;
    close(refusal[0]);
  }
  return pid;
}

held_run::held_run(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const std::filesystem::path& log_stem)
    : log_stem_(log_stem) {
  int trace_errno = 0;
  pid_ = start_exe(dir, args, log_stem, static_cast<uid_t>(-1), true, &trace_errno);
  int ws = 0;
  if (pid_ < 0 || waitpid(pid_, &ws, 0) != pid_ || !WIFSTOPPED(ws)) {
    ended_ = true;
    status_ = pid_ < 0 ? -1 : status_of(ws);
    if (trace_errno != 0) refused("PTRACE_TRACEME", trace_errno);
    return;
  }
  // system-call stops told apart from signals; the run goes if the test dies
  if (ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
    refused("PTRACE_SETOPTIONS", errno);
}

void held_run::refused(const char* request, int error) {
  if (refusal_.empty())
    refusal_ = std::string("ptrace refused (") + request + ": " + std::strerror(error) + "): this test needs ptrace";
}

held_run::~held_run() { finish(); }

bool held_run::hold_when(const std::function<bool(pid_t)>& at_stop) {
  int signal = 0;  // one meant for the run, passed on
  while (!ended_) {
    if (ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) != 0) {
      refused("PTRACE_SYSCALL", errno);
      break;
    }
    signal = 0;
    int ws = 0;
    if (waitpid(pid_, &ws, 0) != pid_) break;
    if (WIFEXITED(ws) || WIFSIGNALED(ws)) {
      ended_ = true;
      status_ = status_of(ws);
    } else if (WSTOPSIG(ws) == (SIGTRAP | 0x80)) {
      if (at_stop(pid_)) return true;
    } else {
      signal = WSTOPSIG(ws);
    }
  }
  return false;
}

int held_run::finish() {
  if (!ended_) {
    ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    int ws = 0;
    waitpid(pid_, &ws, 0);
    ended_ = true;
    status_ = status_of(ws);
  }
  return status_;
}

std::string held_run::err() const { return test::read_file(log_stem_.string() + ".err"); }

bool holds_exclusive_flock(pid_t pid, const std::filesystem::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return false;
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter reads "1: -> FLOCK ..."
  std::ifstream locks("/proc/locks");
  const std::string on = ":" + std::to_string(st.st_ino);
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, type, kind, mode, device;
    long holder = 0;
    if (!(words >> number >> type >> kind >> mode >> holder >> device)) continue;
    if (type == "FLOCK" && mode == "WRITE" && holder == static_cast<long>(pid) && device.size() > on.size() &&
        device.compare(device.size() - on.size(), on.size(), on) == 0)
      return true;
  }
  return false;
}

bool entering_sleep(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return call >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

}  // namespace vask::bad_input
