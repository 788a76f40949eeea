// Runs of the executable as an ordinary user: where the suite runs as root
// (root may read and write anywhere), each run is started as "nobody", in
// the work folder of the bad-input tests; else as this user.
#pragma once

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
    const pid_t pid = start_exe(dir_, args, root_ / "run", as_root_ ? kOtherUid : static_cast<uid_t>(-1));
    r.status = wait_exe(pid);
    r.out = test::read_file((root_ / "run.out").string());
    r.err = test::read_file((root_ / "run.err").string());
    fs::remove(root_ / "run.out");
    fs::remove(root_ / "run.err");
    return r;
  }
  bool as_root_ = false;
};

}  // namespace vask::bad_input
