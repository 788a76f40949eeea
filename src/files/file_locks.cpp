// Folder locks: see file_locks.hpp.
#include "files/file_locks.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_claims.hpp"
#include "support/error.hpp"
#include "support/string.hpp"

namespace vask {

namespace {
constexpr const char* kHeldLockVariable = "BELQO_VASK_HELD_LOCK";

// The locks a run holds, for its child runs: "<pid>:<fd>,<fd>..." with the
// run's process id; a descriptor the run took over from its own parent is
// marked "<fd>p".
struct held_lock {
  int fd;
  bool inherited;
};
bool held_locks_of(long& pid, std::vector<held_lock>& locks) {
  locks.clear();
  const char* held = std::getenv(kHeldLockVariable);
  if (held == nullptr) return false;
  char* end = nullptr;
  pid = std::strtol(held, &end, 10);
  if (*end != ':') return false;
  do {
    const long n = std::strtol(end + 1, &end, 10);
    if (n < 0 || n > INT_MAX) return false;
    const bool inherited = *end == 'p';
    if (inherited) ++end;
    if (*end != '\0' && *end != ',') return false;
    locks.push_back({static_cast<int>(n), inherited});
  } while (*end == ',');
  return true;
}

void note_held_locks(const std::vector<held_lock>& locks) {
  if (locks.empty()) {
    ::unsetenv(kHeldLockVariable);
    return;
  }
  std::string value = std::to_string(::getpid()) + ":";
  for (std::size_t k = 0; k < locks.size(); ++k) {
    if (k > 0) value += ',';
    value += std::to_string(locks[k].fd);
    if (locks[k].inherited) value += 'p';
  }
  ::setenv(kHeldLockVariable, value.c_str(), 1);
}

// The locks this process holds: those it noted, or, before it noted any,
// those its parent run noted, which it inherited (run_program).
std::vector<held_lock> own_locks() {
  long pid = 0;
  std::vector<held_lock> locks;
  if (!held_locks_of(pid, locks)) return {};
  if (pid == static_cast<long>(::getpid())) return locks;
  if (pid != static_cast<long>(::getppid())) return {};
  for (held_lock& l : locks) l.inherited = true;
  return locks;
}

// A lock of the parent run, whose descriptor this child run of the program
// inherited: the same file is still under the name and the lock is on it.
bool parent_holds_lock(const std::string& name) {
  const std::vector<held_lock> locks = own_locks();
  for (const held_lock& lock : locks) {
    if (!lock.inherited) continue;  // taken by this run itself
    struct stat opened {}, named {};
    if (::fstat(lock.fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && ::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) {  // ours already: same open file
      note_held_locks(locks);  // for this run's own children
      return true;
    }
  }
  return false;
}
}  // namespace

namespace {
std::string folder_of(const std::string& name) {
  const std::filesystem::path parent = std::filesystem::path(name).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A lock file that cannot be opened: whose it is, and how to get past it.
[[noreturn]] void refuse_lock_file(const std::string& name, int err) {
  struct stat st {};
  if (err != EACCES || ::lstat(name.c_str(), &st) != 0 || st.st_uid == ::geteuid())
    fatal("[e] cannot open the lock file '%s': %s\n", name.c_str(), std::strerror(err));
  const struct passwd* owner = ::getpwuid(st.st_uid);
  const std::string who = owner != nullptr ? sformat("user '%s' (uid %ld)", owner->pw_name, static_cast<long>(st.st_uid))
                                           : sformat("uid %ld", static_cast<long>(st.st_uid));
  fatal("[e] cannot open the lock file '%s': %s: it belongs to %s, whose run may have ended "
        "without removing it; when no run of theirs is going on, they or the folder's owner can "
        "remove it, or choose another --prefix\n",
        name.c_str(), std::strerror(err), who.c_str());
}
}  // namespace

namespace {
open_observer& opens_observer() {
  static open_observer observer;  // set by tests only, and cleared by them
  return observer;
}
int observed_open(const std::string& name, int flags) {
  if (opens_observer()) opens_observer()(name, flags);
  return ::open(name.c_str(), flags, 0666);
}
}  // namespace

void observe_opens(open_observer observer) { opens_observer() = std::move(observer); }

int open_or_create(const std::string& name, int flags) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int fd = observed_open(name, flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int made = observed_open(name, flags | O_CREAT | O_EXCL);
    if (made >= 0 || errno != EEXIST) return made;
    // made by another run between the two opens: opened as it is next time
  }
  errno = EAGAIN;
  return -1;
}

bool folder_writable(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

int acquire_lock_file(const std::string& name, lock_kind kind) {
  if (parent_holds_lock(name)) return LOCK_OF_PARENT;
  check_change(name, change::write);  // a lock file is made, and removed at the end
  constexpr int kStepMs = 5, kSharedWaitMs = 1000;
  int waited_ms = 0;
  if (!folder_writable(folder_of(name))) return LOCK_NOT_NEEDED;
  // a holder removes the file before it lets go: a lock won on a file that
  // is no longer under the name is no lock, and the new file is tried
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // read only: an empty lock of another user, left in a shared folder, can
    // still be locked; flock needs no write access
    const int fd = open_or_create(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) refuse_lock_file(name, errno);
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      fatal("[e] '%s' is not a regular file: refusing to use it as the lock file\n", name.c_str());
    }
    // a lock file of ours is always empty, and it is removed at the end:
    // a file with contents under the name is someone's data
    if (held.st_size != 0) {
      ::close(fd);
      fatal("[e] '%s' is not empty: refusing to use it as the lock file (rename it)\n", name.c_str());
    }
    if (::flock(fd, (kind == lock_kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
      const int err = errno;
      // held shared only: a clean-up of a moment, waited out
      const bool brief = err == EWOULDBLOCK && kind == lock_kind::exclusive && waited_ms < kSharedWaitMs &&
                         ::flock(fd, LOCK_SH | LOCK_NB) == 0;
      ::close(fd);
      if (brief) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
        waited_ms += kStepMs;
        continue;
      }
      if (err == EWOULDBLOCK) return -1;
      fatal("[e] cannot lock '%s': %s\n", name.c_str(), std::strerror(err));
    }
    struct stat now {};
    if (::lstat(name.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      // child runs of the program (run_program) inherit it
      std::vector<held_lock> locks = own_locks();
      locks.push_back({fd, false});
      note_held_locks(locks);
      return fd;
    }
    ::close(fd);
  }
  fatal("[e] cannot lock '%s': it keeps being replaced\n", name.c_str());
}

void release_lock_file(const std::string& name, int fd) {
  if (fd < 0) return;  // none, or the parent's
  std::vector<held_lock> locks = own_locks();
  std::erase_if(locks, [fd](const held_lock& l) { return l.fd == fd; });
  note_held_locks(locks);
  // still ours: whoever opens it now finds it gone and retries (another
  // user's file in a sticky folder stays, root's run too: the next run
  // locks it again). A shared lock goes with its last holder: one that
  // cannot make it its own leaves the file to the others.
  struct stat held {};
  const bool others = ::fstat(fd, &held) == 0 && others_in_sticky_folder(name, held);
  if (!others && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(name.c_str()) == 0)
    forget_file_identity(held.st_dev, held.st_ino);  // a file made later may get its inode
  ::close(fd);
}

bool holds_lock_file(const std::string& name) {
  struct stat named {};
  if (::lstat(name.c_str(), &named) != 0) return false;
  for (const held_lock& lock : own_locks()) {
    struct stat opened {};
    if (::fstat(lock.fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
      return true;
  }
  return false;
}

std::vector<int> held_lock_descriptors() {
  std::vector<int> fds;
  for (const held_lock& lock : own_locks())
    if (::fcntl(lock.fd, F_GETFD) != -1) fds.push_back(lock.fd);
  return fds;
}

}  // namespace vask
