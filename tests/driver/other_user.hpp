// Runs of the executable as an ordinary user: where the suite runs as root
// (root may read and write anywhere), each run is started as "nobody", in
// the work folder of the bad-input tests; else as this user.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bad_input_fixture.hpp"
#include "driver/held_run.hpp"

namespace vask::bad_input {

constexpr uid_t kOtherUid = 65534;  // runs as "nobody" when the suite runs as root

// The exit status, or 128 + the signal; a run past the guard is killed (-1).
inline int wait_exe(pid_t pid) {
  int ws = 0;
  const auto deadline = std::chrono::steady_clock::now() + kWallGuard;
  while (waitpid(pid, &ws, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &ws, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// Whether the other user may start the program by its path: composite runs
// its steps so, and a checkout in a folder only root enters (CI's private
// clone) keeps the path from that user, though the descriptor the tests
// start the program from does not.
inline bool other_user_reaches_exe() {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 ||
        setresuid(kOtherUid, kOtherUid, kOtherUid) != 0)
      _exit(2);
    _exit(access(VASK_EXE, X_OK) == 0 ? 0 : 1);
  }
  int ws = 0;
  if (pid < 0 || waitpid(pid, &ws, 0) != pid) return false;
  return WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

// Runs the executable as another user when the suite runs as root (root may
// write anywhere), else as this one.
class OtherUser : public WorkFolder {
 protected:
  void SetUp() override {
    WorkFolder::SetUp();
    as_root_ = geteuid() == 0;
    // the other user reaches the folders through the scratch root
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(root_ / "elsewhere", fs::perms::all | fs::perms::sticky_bit);
    // the program is started from a descriptor opened as root, so only the
    // file's own mode matters (a build under umask 077 keeps it from others)
    if (as_root_ && (fs::status(VASK_EXE).permissions() & fs::perms::others_exec) == fs::perms::none)
      GTEST_SKIP() << "uid " << kOtherUid << " may not run " << VASK_EXE << ": the build's umask kept it from others";
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    WorkFolder::TearDown();
  }
  child_result run(const std::vector<std::string>& args) {
    child_result r;
    // standard output the other user may open again by name (/dev/stdout)
    std::ofstream(root_ / "run.out").close();
    fs::permissions(root_ / "run.out", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    const pid_t pid = start_exe(dir_, args, root_ / "run", run_uid(args));
    r.status = wait_exe(pid);
    r.out = test::read_file((root_ / "run.out").string());
    r.err = test::read_file((root_ / "run.err").string());
    fs::remove(root_ / "run.out");
    fs::remove(root_ / "run.err");
    return r;
  }
  // The user a run is made as: the other one where the suite is root, but
  // for a composite run where that user cannot start the program by its path
  // (its steps would fail for that reason alone).
  uid_t run_uid(const std::vector<std::string>& args) const {
    if (!as_root_) return static_cast<uid_t>(-1);
    if (!args.empty() && args[0] == "composite" && !other_user_reaches_exe()) return static_cast<uid_t>(-1);
    return kOtherUid;
  }
  bool as_root_ = false;
};

}  // namespace vask::bad_input
