// Files and paths: see file.hpp.
#include "files/file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_claims.hpp"
#include "files/file_locks.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/pattern_matcher.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {
constexpr size_t COPY_BLOCK = 510;  // bytes per read when copying
constexpr const char* COORD_SUFFIX = "\\.(pdbx|pdb|ent|cif|mmcif)$";

bool is_write_mode(const char* mode) { return mode != nullptr && std::strpbrk(mode, "wa+") != nullptr; }

char path_separator() {
  const char* os = std::getenv("OS");
  return os != nullptr && icase_strstr(os, "WINDOWS") != std::string_view::npos ? '\\' : '/';
}

}  // namespace

bool is_stdin(std::string_view name) { return name == "stdin" || name == "-"; }

bool stdout_stderr(std::string_view name) { return name == "stdout" || name == "stderr"; }

bool is_pseudo_file(std::string_view name) { return is_stdin(name) || stdout_stderr(name); }

FILE* open_file(const std::string& name, const char* mode) {
  if (is_write_mode(mode)) return std::strchr(mode, 'a') != nullptr ? append_output(name) : open_output(name);
  if (is_stdin(name)) return stdin;
  if (name == "stdout") return stdout;
  if (name == "stderr") return stderr;
  check_claimed(name, open_for::reading);
  errno = 0;
  FILE* fp = std::fopen(name.c_str(), mode);
  if (fp == nullptr) fatal("open_file <%s> failed: %s\n", name.c_str(), std::strerror(errno));
  // a folder opens for reading but reads as nothing (or fails at the first
  // read): say what it is rather than what its emptiness leads to
  struct stat st {};
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    fatal("[e] '%s' is a folder, not a file\n", name.c_str());
  }
  return fp;
}

void close_file(FILE* fp) {
  if (fp == nullptr || fp == stdin) return;
  errno = 0;
  if (fp == stdout || fp == stderr) {
    if (std::fflush(fp) != 0 || std::ferror(fp))
      fatal("[e] cannot write standard %s: %s\n", fp == stdout ? "output" : "error",
            std::strerror(errno != 0 ? errno : EIO));
    return;
  }
  // a failed flush per structure leaves only the error flag: fclose() would
  // then succeed on the empty buffer
  const bool lost = std::ferror(fp) != 0;
  const bool output = __fwritable(fp) != 0;
  if (std::fclose(fp) == EOF || lost)
    fatal(output ? "[e] an output file could not be written completely: %s\n"
                 : "[e] a file could not be read: %s\n",
          std::strerror(errno != 0 ? errno : EIO));
}

bool stdout_written() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  runlog_msg("[e] cannot write standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
  return false;
}

namespace {
// set anew at the start of each run
std::atomic<bool> stdout_was_closed{false}, stderr_was_closed{false};
}  // namespace

bool open_standard_descriptors() {
  stdout_was_closed = false;
  stderr_was_closed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
      // standard error open for reading only (2</dev/null) takes no message:
      // it is the run's as a closed one is, its log dropped on /dev/null and
      // a report sent there refused; its file, someone else's, is left
      if (fd != STDERR_FILENO || (flags & O_ACCMODE) != O_RDONLY) continue;
      const int null = open("/dev/null", O_WRONLY);
      if (null < 0 || dup2(null, fd) != fd) {
        if (null >= 0) close(null);
        return false;
      }
      close(null);
      stderr_was_closed = true;
      continue;
    }
    if (errno != EBADF) continue;
    // the lower descriptors are open by now, so open() returns fd itself;
    // standard output is opened read-only so that every write to it fails
    const int got = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (got != fd) {
      if (got >= 0) close(got);
      return false;
    }
    if (fd == STDOUT_FILENO) stdout_was_closed = true;
    if (fd == STDERR_FILENO) stderr_was_closed = true;
  }
  return true;
}

bool stream_closed_at_start(int fd) {
  return (fd == STDOUT_FILENO && stdout_was_closed) || (fd == STDERR_FILENO && stderr_was_closed);
}

namespace {
// The descriptor a name reaches through the links of this process's
// descriptors (/proc/<pid>/fd/N, which /dev/stdout, /dev/fd and
// /proc/self lead to), followed link by link; -1 when it reaches none.
int descriptor_link(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(name, ec);
  if (ec) return -1;
  const fs::path own = fs::path("/proc") / std::to_string(::getpid()) / "fd";
  // a chain longer than the system's own limit is a loop: stop there
  for (int hops = 0; hops < 40; ++hops) {
    const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) return -1;
    if (folder == own) {
      const std::string leaf = p.filename().string();
      if (leaf.empty() || leaf.size() > 9 || leaf.find_first_not_of("0123456789") != std::string::npos) return -1;
      return std::stoi(leaf);
    }
    if (!fs::is_symlink(p, ec)) return -1;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return -1;
    p = target.is_absolute() ? target : folder / target;
  }
  return -1;
}
}  // namespace

int descriptor_of(const std::string& name) {
  if (name == "-" || name == "stdout") return STDOUT_FILENO;
  if (name == "stderr") return STDERR_FILENO;
  if (name.empty() || name == "stdin") return -1;
  // opened again by its name, a descriptor's file would be emptied and lose
  // the append mode its owner gave it: any number is written through
  if (const int fd = descriptor_link(name); fd >= 0) return fd;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return -1;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    // a closed stream holds /dev/null, which the name /dev/null is not
    if (stream_closed_at_start(fd)) continue;
    struct stat open {};
    if (::fstat(fd, &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino) return fd;
  }
  return -1;
}

namespace {
// Names this run wrote: made anew (true), or only added to (false), as an
// earlier run's file kept by --cleanup=no is. The listings of auxiliary
// files show these only, not files an earlier run left untouched. One list
// per process, guarded, since structures analysed on several threads make
// files too.
std::mutex made_files_lock;
std::map<std::string, bool>& made_files() {
  static std::map<std::string, bool> names;
  return names;
}
void note_made(const std::string& name) {
  const std::lock_guard<std::mutex> hold(made_files_lock);
  made_files()[name] = true;
}

// Reads of the data files whose first read is checked more closely: one
// count per process (the files do not change while it runs).
std::atomic<long> elements_dat_reads{0}, atomlist_dat_reads{0}, baselist_dat_reads{0};
std::atomic<long>* data_file_counter(const std::string& file) {
  return file == "elements.dat"   ? &elements_dat_reads
         : file == "atomlist.dat" ? &atomlist_dat_reads
         : file == "baselist.dat" ? &baselist_dat_reads
                                  : nullptr;
}

// The entry st, under a name the run has just removed or replaced: when it
// was a file's last name, a file made later may get its inode, which must
// not find the claims of the one that is gone.
void note_gone(const struct stat& st) {
  if (S_ISREG(st.st_mode) && st.st_nlink == 1) forget_file_identity(st.st_dev, st.st_ino);
}

// The entry under the name is removed when it is a regular file or a link;
// false when there is none.
bool remove_entry(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    fatal("[e] '%s' is not a regular file: refusing to write or remove it (rename it, or "
          "choose another --prefix)\n", name.c_str());
  if (::unlink(name.c_str()) != 0)
    fatal("[e] cannot remove '%s': %s\n", name.c_str(), std::strerror(errno));
  note_gone(st);
  return true;
}
}  // namespace

namespace {
// The user's name opened in place: what was there when it was claimed is
// written through (a link the user made, a device, a FIFO), and never made
// with O_CREAT, which fs.protected_regular refuses for another user's file
// in a sticky folder (the claim step refuses that first). A name with
// nothing under it then is made with O_EXCL|O_NOFOLLOW: a link planted
// since is not followed.
int open_in_place(const std::string& name, bool append, bool was_there) {
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0);
  const int trunc = append ? 0 : O_TRUNC;
  if (was_there) {
    const int fd = ::open(name.c_str(), flags | trunc);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  int fd = ::open(name.c_str(), flags | trunc | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  // made since the claim: taken only as a regular file of the run's own user
  // (this run's, or one a step of it made), never what another put there;
  // emptied once that is known
  fd = ::open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      (append || ::ftruncate(fd, 0) == 0))
    return fd;
  if (fd >= 0) ::close(fd);
  errno = EEXIST;
  return -1;
}

// The stream a name is written through: a pseudo-name, or a name the claim
// step found to be an open descriptor's file. Another descriptor than 1 or
// 2 gets a stream of its own on a duplicate, which shares its offset and
// append mode (fdopen never empties the file) and is closed as any output
// is. Null for any other name.
FILE* planned_stream(const std::string& name, const std::optional<open_plan>& plan) {
  const int fd = is_pseudo_file(name) ? descriptor_of(name) : plan ? plan->descriptor : -1;
  if (fd == STDOUT_FILENO && stdout_was_closed) fatal("[e] cannot write standard output: %s\n", std::strerror(EBADF));
  if (fd == STDOUT_FILENO || fd == STDERR_FILENO) return fd == STDOUT_FILENO ? stdout : stderr;
  if (fd < 0) return nullptr;
  check_change(name, change::write);
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  FILE* fp = copy < 0 ? nullptr : ::fdopen(copy, "w");
  if (fp == nullptr) {
    const int err = errno;
    if (copy >= 0) ::close(copy);
    fatal("[e] cannot write '%s': %s\n", name.c_str(), std::strerror(err));
  }
  return fp;
}

FILE* open_named(const std::string& name, bool append, const std::optional<open_plan>& plan) {
  check_change(name, change::write);
  struct stat st {};
  const bool was_there = plan ? plan->was_there : ::lstat(name.c_str(), &st) == 0;
  errno = 0;
  const int fd = open_in_place(name, append, was_there);
  FILE* fp = fd < 0 ? nullptr : ::fdopen(fd, append ? "a" : "w");
  if (fp == nullptr) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    fatal("[e] cannot write '%s': %s\n", name.c_str(), std::strerror(err));
  }
  note_made(name);  // written by this run
  return fp;
}

// Whatever is under the name (a file, a link) replaced by a new file.
FILE* make_anew(const std::string& name) {
  check_change(name, change::write);
  remove_entry(name);
  // O_EXCL with O_NOFOLLOW: a link or file that appears meanwhile is not followed
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) fatal("[e] cannot create '%s': %s\n", name.c_str(), std::strerror(errno));
  FILE* fp = ::fdopen(fd, "w");
  if (fp == nullptr) {
    ::close(fd);
    fatal("[e] cannot create '%s': %s\n", name.c_str(), std::strerror(errno));
  }
  note_made(name);
  return fp;
}

// Added to where a regular file of one name only is there; anything else (a
// link of either kind, nothing) made anew, never written through.
FILE* add_to_plain_file(const std::string& name) {
  check_change(name, change::write);
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return make_anew(name);
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  FILE* fp = fd < 0 ? nullptr : ::fdopen(fd, "a");
  if (fp == nullptr) {
    if (fd >= 0) ::close(fd);
    fatal("[e] cannot open '%s' for appending: %s\n", name.c_str(), std::strerror(errno));
  }
  {
    const std::lock_guard<std::mutex> hold(made_files_lock);
    made_files().emplace(name, false);  // written by this run, not made by it
  }
  return fp;
}

const char* plan_words(planned_open how) {
  switch (how) {
    case planned_open::create_anew: return "made anew";
    case planned_open::write_in_place: return "written in place";
    case planned_open::append: return "added to";
    case planned_open::read_back: return "read back";
    case planned_open::remove: return "removed";
  }
  return "?";
}
}  // namespace

namespace {
// How a writer of the shared files, which locks and opens them itself, takes
// the name: as its plan says, as open_planned takes it, and as usual where
// no claim covers it (check_change refuses that once sealed). A use the
// writer does not make of a name (the user's name written whole through its
// stream or in place aside) is an error of the program.
planned_open shared_use(const std::string& name, planned_open usual, const char* doing) {
  if (is_pseudo_file(name)) return planned_open::write_in_place;
  const std::optional<open_plan> plan = planned_open_of(name);
  if (!plan) return usual;
  if (plan->descriptor >= 0) return planned_open::write_in_place;
  const planned_open use = plan->how;
  if (use == usual || use == planned_open::create_anew || use == planned_open::write_in_place) return use;
  fatal("[e] internal error: '%s' is planned to be %s, not %s\n", name.c_str(), plan_words(use), doing);
}
}  // namespace

FILE* open_planned(const std::string& name, write_as how, planned_open unplanned) {
  const bool part = how == write_as::part;
  const std::optional<open_plan> plan = is_pseudo_file(name) ? std::nullopt : planned_open_of(name);
  // a standard stream, however the name spells it, is written through its
  // descriptor whatever the use: report and log then share one offset
  if (FILE* stream = planned_stream(name, plan)) return stream;
  switch (plan ? plan->how : unplanned) {
    case planned_open::create_anew:
      // the parts after this run's first go after it
      return part && made_by_this_run(name) ? add_to_plain_file(name) : make_anew(name);
    case planned_open::write_in_place:
      return open_named(name, part, plan);
    case planned_open::append:
      if (part) return add_to_plain_file(name);
      break;  // written whole, it would lose what the runs before added
    case planned_open::read_back:
    case planned_open::remove:
      break;
  }
  fatal("[e] internal error: '%s' is planned to be %s, not %s\n", name.c_str(),
        plan_words(plan ? plan->how : unplanned), part ? "added to" : "written whole");
}

FILE* open_output(const std::string& name) {
  return open_planned(name, write_as::whole, planned_open::write_in_place);
}

FILE* append_output(const std::string& name) { return open_planned(name, write_as::part, planned_open::write_in_place); }

FILE* output_file(const std::string& name) { return create_file(name); }

FILE* create_file(const std::string& name) { return open_planned(name, write_as::whole, planned_open::create_anew); }

FILE* append_file(const std::string& name) { return open_planned(name, write_as::part, planned_open::append); }

FILE* append_made_file(const std::string& name) {
  return open_planned(name, write_as::part, planned_open::create_anew);
}

namespace {
// The file under the name, opened with flags and locked (flock op), once the
// lock is on the file the name still holds: a holder may remove or replace
// it before it lets go. -1 when nothing is under the name (and flags do not
// make it). A link under the name is removed first when replace_links, else
// left as it is (-1).
int open_locked(const std::string& name, int flags, int op, bool replace_links) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      if (!S_ISLNK(st.st_mode) || !replace_links) return -1;
      remove_entry(name);  // never written through
      continue;
    }
    // non-blocking: a FIFO put under the name meanwhile must not hang the open
    // O_CREAT only where nothing is there: another user's shared file opens as it is
    const int open_flags = (flags & ~O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = (flags & O_CREAT) != 0 ? open_or_create(name, open_flags) : ::open(name.c_str(), open_flags);
    if (fd < 0) {
      if (errno == ELOOP || errno == ENOENT) continue;  // replaced or removed meanwhile
      fatal("[e] cannot open '%s': %s\n", name.c_str(), std::strerror(errno));
    }
    int locked;
    while ((locked = ::flock(fd, op)) != 0 && errno == EINTR) {
    }
    struct stat held {}, now {};
    if (locked != 0 || ::fstat(fd, &held) != 0) {
      const int err = errno;
      ::close(fd);
      fatal("[e] cannot lock '%s': %s\n", name.c_str(), std::strerror(err));
    }
    if (!S_ISREG(held.st_mode)) {
      ::close(fd);
      fatal("[e] '%s' is not a regular file: refusing to write or remove it\n", name.c_str());
    }
    if (::lstat(name.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) return fd;
    ::close(fd);
  }
  fatal("[e] cannot lock '%s': it keeps being replaced\n", name.c_str());
}
}  // namespace

namespace {
// Writes the whole text: 0, or the error of the write that failed.
int write_all(int fd, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n == 0) return EIO;
    else if (errno != EINTR) return errno;
  }
  return 0;
}
}  // namespace

int write_whole_or_cut_back(int fd, long long size_before, std::string_view text) {
  const int err = write_all(fd, text);
  // no half text is left for the next run to add after
  if (err != 0 && size_before >= 0 && ::ftruncate(fd, static_cast<off_t>(size_before)) != 0) {
    // nothing more to do: the caller says the text is not whole
  }
  return err;
}

namespace {
// The process's file mode mask, read without changing it: umask() sets it
// while it reads it, for every thread at once, and a file another thread
// made meanwhile would get mode 0666.
mode_t read_umask() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  unsigned mask = 022;  // the usual one, for a system without the status line
  if (status != nullptr) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
  }
  return static_cast<mode_t>(mask & 0777);
}
}  // namespace

void append_whole(const std::string& name, const std::string& text, const std::string& header) {
  const planned_open use = shared_use(name, planned_open::append, "added to");
  if (use == planned_open::write_in_place) {
    scoped_file out(append_output(name));
    std::fputs((header + text).c_str(), out.get());
    out.close();
    return;
  }
  check_change(name, change::write);
  // to be made anew: an earlier run's file is replaced, never added to
  if (use == planned_open::create_anew && !made_by_this_run(name)) close_file(make_anew(name));
  int fd = -1;
  struct stat st {};
  for (int attempt = 0;; ++attempt) {
    if (attempt == 1000) fatal("[e] cannot add to '%s': it keeps being linked or replaced\n", name.c_str());
    fd = open_locked(name, O_WRONLY | O_APPEND | O_CREAT, LOCK_EX, true);
    if (fd < 0) {
      remove_entry(name);  // no regular file, no link: refused there
      continue;
    }
    if (::fstat(fd, &st) == 0 && st.st_nlink == 1) break;
    // a hard link: adding would write into the other name too; the name is
    // made anew, under the lock, so a run waiting on the old file retries
    ::unlink(name.c_str());
    ::close(fd);
  }
  if (const int err = write_whole_or_cut_back(fd, st.st_size, st.st_size == 0 ? header + text : text); err != 0) {
    ::close(fd);
    fatal("[e] an output file could not be written completely: '%s': %s\n", name.c_str(), std::strerror(err));
  }
  ::close(fd);  // lets go of the lock
  note_made(name);
}

void replace_shared_file(const std::string& name, const std::string& text) {
  if (shared_use(name, planned_open::create_anew, "written whole") == planned_open::write_in_place) {
    scoped_file out(open_output(name));
    std::fputs(text.c_str(), out.get());
    out.close();
    return;
  }
  check_change(name, change::write);
  struct stat st {};
  // a link is replaced by the rename, never written through; what is no
  // file is refused as create_file refuses it
  if (::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) remove_entry(name);
  std::string temp = name + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) fatal("[e] cannot create '%s': %s\n", name.c_str(), std::strerror(errno));
  // mkostemp makes it 0600: the mode create_file would give instead
  int err = ::fchmod(fd, 0666 & ~read_umask()) == 0 ? 0 : errno;
  if (err == 0) err = write_all(fd, text);
  if (::close(fd) != 0 && err == 0) err = errno;
  const bool replaced = ::lstat(name.c_str(), &st) == 0;
  if (err == 0 && std::rename(temp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    fatal("[e] cannot write '%s': %s\n", name.c_str(), std::strerror(err));
  }
  if (replaced) note_gone(st);
  note_made(name);
}

namespace {
removal_observer& removals_observer() {
  static removal_observer observer;  // set by tests only, and cleared by them
  return observer;
}
void observe_removal(const std::string& name) {
  if (removals_observer()) removals_observer()(name);
}
// remove_file once its removal is observed.
void remove_named(const std::string& name) {
  if (is_pseudo_file(name) || name.empty()) return;
  // nothing under the name (the usual case for the files a run clears
  // beforehand): nothing to check or remove, and no path to resolve
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return;
  check_change(name, change::remove);  // a removal is a write: no side door past the claim step
  remove_entry(name);
}
}  // namespace

void observe_removals(removal_observer observer) { removals_observer() = std::move(observer); }

void remove_shared_file(const std::string& name) {
  observe_removal(name);
  if (is_pseudo_file(name) || name.empty()) return;
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    remove_named(name);  // nothing, a link or what cannot be removed: as ever
    return;
  }
  check_change(name, change::remove);
  if (shared_use(name, planned_open::remove, "removed") == planned_open::write_in_place)
    fatal("[e] internal error: '%s' is planned to be written in place, not removed\n", name.c_str());
  const int fd = open_locked(name, O_RDONLY, LOCK_EX, false);
  if (fd < 0) {
    remove_named(name);
    return;
  }
  struct stat held {};
  const bool known = ::fstat(fd, &held) == 0;
  if (::unlink(name.c_str()) != 0) {
    const int err = errno;
    ::close(fd);
    fatal("[e] cannot remove '%s': %s\n", name.c_str(), std::strerror(err));
  }
  if (known) note_gone(held);
  ::close(fd);
}

bool made_by_this_run(const std::string& name) {
  const std::lock_guard<std::mutex> hold(made_files_lock);
  const auto it = made_files().find(name);
  return it != made_files().end() && it->second;
}

bool written_this_run(const std::string& name) {
  const std::lock_guard<std::mutex> hold(made_files_lock);
  return made_files().count(name) != 0;
}

void forget_made_files() {
  const std::lock_guard<std::mutex> hold(made_files_lock);
  made_files().clear();
  forget_claims();
}

long data_file_reads(const std::string& file) {
  const std::atomic<long>* count = data_file_counter(file);
  return count != nullptr ? count->load() : 0;
}

void forget_data_file_reads() {
  elements_dat_reads = 0;
  atomlist_dat_reads = 0;
  baselist_dat_reads = 0;
}

bool exist_file(const std::string& name) {
  if (is_pseudo_file(name)) return true;
  if (name.empty()) return false;
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

bool regular_file_to_read(const std::string& name) {
  if (name.empty()) return false;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

bool regular_file_here(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int read_access_error(const std::string& name) {
  if (is_pseudo_file(name)) return 0;
  if (name.empty()) return ENOENT;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return errno == ENOTDIR ? ENOENT : errno;
  // by its mode, not by opening it: a FIFO would wait for a writer
  return ::access(name.c_str(), R_OK) == 0 ? 0 : errno;
}

int write_open_error(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);  // no O_TRUNC
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

bool readable_back(const std::string& name) {
  // a stream's file read back would give whatever else went to the stream
  if (is_pseudo_file(name) || descriptor_of(name) >= 0) return false;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

void fail_nonexist_file(const std::string& name) {
  if (!exist_file(name)) fatal("[e] file '%s' does not exist\n", name.c_str());
}

long file_size(const std::string& name) {
  // by its status: opening a FIFO would wait for a writer
  struct stat st {};
  errno = 0;
  const int got = is_pseudo_file(name) ? ::fstat(fileno(open_file(name, "rb")), &st) : ::stat(name.c_str(), &st);
  if (got != 0) fatal("open_file <%s> failed: %s\n", name.c_str(), std::strerror(errno));
  if (S_ISDIR(st.st_mode)) fatal("[e] '%s' is a folder, not a file\n", name.c_str());
  return S_ISREG(st.st_mode) ? static_cast<long>(st.st_size) : 0;
}

bool is_empty_file(const std::string& name) { return file_size(name) == 0; }

void create_empty_file(const std::string& name) {
  if (is_pseudo_file(name)) return;
  close_file(create_file(name));
}

void remove_file(const std::string& name) {
  observe_removal(name);
  remove_named(name);
}

void remove_made_file(const std::string& name) {
  if (made_by_this_run(name)) remove_file(name);
}

void remove_empty_file(const std::string& name) {
  if (made_by_this_run(name) && regular_file_here(name) && file_size(name) == 0) remove_file(name);
}


namespace {
// Copies in blocks; false on a short write.
bool copy_blocks(FILE* in, FILE* out) {
  char buf[COPY_BLOCK];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
    if (std::fwrite(buf, 1, n, out) != n) return false;
  return true;
}
}  // namespace

void copy_file_handle_to_handle(FILE* in, FILE* out) {
  if (!copy_blocks(in, out)) fatal("[e] file copy error\n");
}

void copy_file(const std::string& src, const std::string& dst) {
  if (src == dst) {
    runlog_msg("same source/destination file named: <%s>\n", src.c_str());
    return;
  }
  scoped_file in(open_file(src, "rb"));
  scoped_file out(create_file(dst));
  copy_file_handle_to_handle(in.get(), out.get());
  in.close();
  out.close();
}

void copy_file_to_handle(const std::string& src, FILE* out) {
  scoped_file in(open_file(src, "rb"));
  copy_file_handle_to_handle(in.get(), out);
  in.close();
}

void cat_file(const std::string& src, const std::string& dst) {
  scoped_file in(open_file(src, "rb"));
  scoped_file out(append_output(dst));
  if (!copy_blocks(in.get(), out.get()))
    fatal("file concatenation error from <%s> to <%s>\n", src.c_str(), dst.c_str());
  in.close();
  out.close();
}

void rename_file(const std::string& src, const std::string& dst) {
  if (!exist_file(src)) fatal("file to be renamed <%s> does NOT exist!\n", src.c_str());
  if (stdout_stderr(dst)) {
    cat_file(src, dst);
    return;
  }
  check_change(src, change::rename);  // both names change: both must be the run's outputs
  check_change(dst, change::write);
  struct stat replaced {};
  const bool was_there = ::lstat(dst.c_str(), &replaced) == 0;
  if (std::rename(src.c_str(), dst.c_str()) != 0)
    fatal("rename_file failed: <%s> (to <%s>)\n", src.c_str(), dst.c_str());
  if (was_there) note_gone(replaced);
}

std::string file_content(const std::string& name) {
  long n = file_size(name);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  FILE* fp = open_file(name, "rb");
  size_t got = std::fread(s.data(), 1, s.size(), fp);
  close_file(fp);
  if (got != s.size()) fatal("Error in reading file <%s>\n", name.c_str());
  return s;
}

bool same_text_files(long skip, const std::string& name1, const std::string& name2) {
  std::string a = file_content(name1);
  std::string b = file_content(name2);
  size_t i = 0, j = 0;
  for (long k = 0; k < skip && i < a.size(); ++k) {  // a line of file 1 skipped ...
    size_t e = a.find('\n', i);
    i = e == std::string::npos ? a.size() : e + 1;
    if (j >= b.size()) return false;                // ... needs one of file 2
    e = b.find('\n', j);
    j = e == std::string::npos ? b.size() : e + 1;
  }
  return a.compare(i, std::string::npos, b, j, std::string::npos) == 0;
}

scoped_file::~scoped_file() {
  // unwinding: no error check (the run is failing already), never a throw
  if (fp_ != nullptr && fp_ != stdin && fp_ != stdout && fp_ != stderr) std::fclose(fp_);
}

void scoped_file::close() {
  FILE* fp = fp_;
  fp_ = nullptr;
  close_file(fp);
}


bool is_coordinate_file_name(std::string_view name) { return zor_ncmatch(std::string(name), COORD_SUFFIX); }

// A folder can be opened for reading but holds no records: not a coordinate file.
bool valid_coordinate_file(const std::string& name) {
  std::error_code ec;
  return is_coordinate_file_name(name) && exist_file(name) &&
         (is_pseudo_file(name) || !std::filesystem::is_directory(name, ec));
}


// ---------------------------------------------------------------- paths

std::string get_basename(std::string_view path) {
  size_t k = path.rfind(path_separator());
  return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

std::string get_file_extension(std::string_view path) {
  std::string base = get_basename(path);
  size_t k = base.rfind('.');
  return k == std::string::npos ? std::string() : base.substr(k + 1);
}

std::string basename_del_ext(std::string_view path) {
  std::string base = get_basename(path);
  size_t k = base.rfind('.');
  return k == std::string::npos ? base : base.substr(0, k);
}

std::string basename_renew_ext(std::string_view path, std::string_view ext) {
  return basename_del_ext(path) + "." + std::string(ext);
}

void extract_path_two_parts(std::string_view path, std::string& stem, std::string& ext) {
  size_t dot = path.rfind('.');
  size_t sep = path.rfind(path_separator());
  if (stdout_stderr(path) || dot == std::string_view::npos ||
      (sep != std::string_view::npos && dot < sep)) {
    stem = std::string(path);
    ext.clear();
    return;
  }
  stem = std::string(path.substr(0, dot));
  ext = std::string(path.substr(dot));
}

void add_end_slash(std::string& path) {
  if (!end_with_char(path, '/')) path += '/';
}

void delete_end_slash(std::string& path) {
  if (end_with_char(path, '/')) path.pop_back();
}

bool with_prefix_nc(std::string_view text, std::string_view prefix) {
  std::string pattern(1, '^');
  pattern += prefix;
  return zor_ncmatch(std::string(text), pattern.c_str());
}

bool with_suffix_nc(std::string_view text, std::string_view suffix) {
  std::string pattern;
  if (begin_with_char(suffix, '.')) pattern += '\\';  // the dot is literal
  pattern += suffix;
  pattern += '$';
  return zor_ncmatch(std::string(text), pattern.c_str());
}


bool read_once_input(const std::string& name) {
  if (is_stdin(name)) return true;
  struct stat st {};
  return stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}


namespace {
// The home folder of an installed executable: <prefix>/share/belqo-vask beside
// <prefix>/bin. Found from the executable's own path, so an installed tree
// needs no BELQO_VASK and still works when its prefix is moved. Empty when
// the executable does not sit in such a tree (a build folder).
std::string installed_home() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path home = exe.parent_path() / VASK_HOME_FROM_BIN;
  return std::filesystem::is_directory(home, ec) ? home.lexically_normal().string() : std::string();
}
}  // namespace

std::string data_home() {
  const char* env = std::getenv("BELQO_VASK");
  return env != nullptr ? std::string(env) : installed_home();
}

std::string get_sysdir(const std::string& subdir, const std::string& file) {
  // a FIFO, device or folder under the name is passed over: opened, it
  // would wait for a writer for good, or read as nothing
  if (regular_file_to_read(file)) return "./";
  const char* env = std::getenv("BELQO_VASK");
  std::string dir = data_home();
  if (env == nullptr && dir.empty()) fatal("get_sysdir(): can't locate directory with file [%s]\n", file.c_str());
  add_end_slash(dir);
  return dir + subdir + "/";
}

std::string get_sysfile(const std::string& subdir, const std::string& file) {
  std::string path = get_sysdir(subdir, file) + file;
  if (!regular_file_to_read(path)) fatal("get_sysfile(): can't locate file [%s]\n", path.c_str());
  std::atomic<long>* uses = data_file_counter(file);
  if (uses != nullptr && (*uses)++ == 0 && VERBOSITY > 1) prglog_msg("...... %s ......\n", path.c_str());
  return path;
}

}  // namespace vask