// Files and paths: see file.hpp.
#include "support/file.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

FILE* open_tmpfile() {
  errno = 0;
  FILE* fp = std::tmpfile();
  if (fp == nullptr) fatal("open_tmpfile() failed: %s\n", std::strerror(errno));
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
std::atomic<bool> stdout_was_closed{false};  // set anew at the start of each run
}  // namespace

bool open_standard_descriptors() {
  stdout_was_closed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // the lower descriptors are open by now, so open() returns fd itself;
    // standard output is opened read-only so that every write to it fails
    const int got = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (got != fd) {
      if (got >= 0) close(got);
      return false;
    }
    if (fd == STDOUT_FILENO) stdout_was_closed = true;
  }
  return true;
}

bool stdout_closed_at_start() { return stdout_was_closed; }

namespace {
// Names made by create_file in this run: the listing of auxiliary files
// shows these only, not files an earlier run left. One list per process,
// guarded, since structures analysed on several threads make files too.
std::mutex made_files_lock;
std::set<std::string>& made_files() {
  static std::set<std::string> names;
  return names;
}

// A name as a file: what it is (links followed) and where it resolves to.
struct file_id {
  std::string what, name, path;
  bool exists = false;
  bool user = false;  // an output the user named
  dev_t dev = 0;
  ino_t ino = 0;
};
// Where a name ends up once its links are followed, also when the last one
// dangles: a dangling link names the file it would create.
std::string resolved_path(const std::string& name) {
  std::filesystem::path p = name;
  std::error_code ec;
  // a chain longer than the system's own limit is a loop: stop there
  for (int hops = 0; hops < 40; ++hops) {
    if (!std::filesystem::is_symlink(p, ec)) break;
    const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  // absolute first: a relative name none of whose parts exists stays relative otherwise
  const std::filesystem::path whole = std::filesystem::absolute(p, ec);
  if (ec) return p.string();
  const std::filesystem::path canon = std::filesystem::weakly_canonical(whole, ec);
  return ec ? whole.lexically_normal().string() : canon.string();
}
file_id identify(const char* what, const std::string& name) {
  file_id id{what, name, name};
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
  }
  id.path = resolved_path(name);
  return id;
}
bool no_file(const std::string& name) { return name.empty() || is_pseudo_file(name); }
bool same_id(const file_id& a, const file_id& b) {
  if (no_file(a.name) || no_file(b.name)) return false;
  if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino;
  return a.name == b.name || a.path == b.path;
}

// Names as files, looked up in log time (a list may hold thousands): by
// device and inode where the file exists, else by name and resolved path,
// as same_id compares them.
class file_index {
 public:
  void add(file_id id) {
    const size_t k = ids_.size();
    if (id.exists) {
      by_inode_.emplace(std::make_pair(id.dev, id.ino), k);
      any_by_name_.emplace(id.name, k);
      any_by_path_.emplace(id.path, k);
    } else {
      missing_by_name_.emplace(id.name, k);
      missing_by_path_.emplace(id.path, k);
      any_by_name_.emplace(id.name, k);
      any_by_path_.emplace(id.path, k);
    }
    ids_.push_back(std::move(id));
  }
  // The entries that are the same file as id, each once.
  std::vector<const file_id*> matches(const file_id& id) const {
    std::set<size_t> found;
    if (no_file(id.name)) return {};
    auto collect = [&](const auto& map, const auto& key) {
      auto [lo, hi] = map.equal_range(key);
      for (auto it = lo; it != hi; ++it) found.insert(it->second);
    };
    if (id.exists) {
      collect(by_inode_, std::make_pair(id.dev, id.ino));
      collect(missing_by_name_, id.name);
      collect(missing_by_path_, id.path);
    } else {
      collect(any_by_name_, id.name);
      collect(any_by_path_, id.path);
    }
    std::vector<const file_id*> out;
    for (size_t k : found) out.push_back(&ids_[k]);
    return out;
  }
  const file_id* first_match(const file_id& id) const {
    const std::vector<const file_id*> m = matches(id);
    return m.empty() ? nullptr : m.front();
  }
  const std::vector<file_id>& ids() const { return ids_; }
  void clear() { *this = file_index{}; }

 private:
  std::vector<file_id> ids_;
  std::multimap<std::pair<dev_t, ino_t>, size_t> by_inode_;
  std::multimap<std::string, size_t> missing_by_name_, missing_by_path_, any_by_name_, any_by_path_;
};

// The inputs and outputs claimed for this run (guarded with the made files).
file_index& claimed_inputs() {
  static file_index ids;
  return ids;
}
file_index& claimed_outputs() {
  static file_index ids;
  return ids;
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
  return true;
}
}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  return same_id(identify("", a), identify("", b));
}

long first_same_file(const std::vector<std::string>& names, const std::vector<std::string>& others) {
  // a name that is no file is not looked up (each look-up resolves the path:
  // a few system calls), the others only once for all names
  if (std::all_of(names.begin(), names.end(), no_file)) return -1;
  file_index index;
  for (const std::string& o : others)
    if (!no_file(o)) index.add(identify("", o));
  for (size_t k = 0; k < names.size(); ++k) {
    if (no_file(names[k])) continue;
    if (index.first_match(identify("", names[k])) != nullptr) return static_cast<long>(k);
  }
  return -1;
}

void claim_input(const char* what, const std::string& name) {
  if (no_file(name)) return;
  file_id in = identify(what, name);
  const std::lock_guard<std::mutex> hold(made_files_lock);
  if (const file_id* out = claimed_outputs().first_match(in))
    fatal("[e] the %s '%s' is the %s: refusing to overwrite it\n", out->what.c_str(), out->name.c_str(),
          what);
  claimed_inputs().add(std::move(in));
}

namespace {
void claim_any_output(const char* what, const std::string& name, bool user) {
  if (no_file(name)) return;
  file_id out = identify(what, name);
  out.user = user;
  const std::lock_guard<std::mutex> hold(made_files_lock);
  if (const file_id* in = claimed_inputs().first_match(out))
    fatal("[e] the %s '%s' is the %s: refusing to overwrite it\n", what, name.c_str(), in->what.c_str());
  for (const file_id* other : claimed_outputs().matches(out))
    if (!(other->name == name && other->what == what))
      fatal("[e] the %s and the %s are the same file '%s'\n", other->what.c_str(), what, name.c_str());
  claimed_outputs().add(std::move(out));
}
}  // namespace

void claim_output(const char* what, const std::string& name) { claim_any_output(what, name, true); }

void claim_own_output(const char* what, const std::string& name) { claim_any_output(what, name, false); }

void claim_output_or_own(const char* what, const std::string& name, const std::string& fixed) {
  claim_any_output(what, name, name != fixed);
}

FILE* output_file(const std::string& name) {
  bool user = false;
  {
    const std::lock_guard<std::mutex> hold(made_files_lock);
    for (const file_id& out : claimed_outputs().ids()) user = user || (out.user && out.name == name);
  }
  return user ? open_output(name) : create_file(name);
}

void check_not_input(const std::string& name, const char* action) {
  if (no_file(name)) return;
  const file_id id = identify("", name);
  const std::lock_guard<std::mutex> hold(made_files_lock);
  if (const file_id* in = claimed_inputs().first_match(id))
    fatal("[e] '%s' is the %s of this run: refusing to %s it\n", name.c_str(), in->what.c_str(), action);
}

namespace {
FILE* open_named(const std::string& name, const char* mode) {
  if ((name == "-" || name == "stdout") && stdout_was_closed)
    fatal("[e] cannot write standard output: %s\n", std::strerror(EBADF));
  if (name == "-" || name == "stdout") return stdout;
  if (name == "stderr") return stderr;
  check_not_input(name, "overwrite");
  errno = 0;
  FILE* fp = std::fopen(name.c_str(), mode);
  if (fp == nullptr) fatal("[e] cannot write '%s': %s\n", name.c_str(), std::strerror(errno));
  const std::lock_guard<std::mutex> hold(made_files_lock);
  made_files().insert(name);  // written by this run
  return fp;
}
}  // namespace

FILE* open_output(const std::string& name) { return open_named(name, "w"); }

FILE* append_output(const std::string& name) { return open_named(name, "a"); }

FILE* create_file(const std::string& name) {
  if (is_pseudo_file(name)) return open_output(name);
  check_not_input(name, "overwrite");
  remove_entry(name);
  // O_EXCL with O_NOFOLLOW: a link or file that appears meanwhile is not followed
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) fatal("[e] cannot create '%s': %s\n", name.c_str(), std::strerror(errno));
  FILE* fp = ::fdopen(fd, "w");
  if (fp == nullptr) {
    ::close(fd);
    fatal("[e] cannot create '%s': %s\n", name.c_str(), std::strerror(errno));
  }
  {
    const std::lock_guard<std::mutex> hold(made_files_lock);
    made_files().insert(name);
  }
  return fp;
}

FILE* append_file(const std::string& name) {
  if (is_pseudo_file(name)) return append_output(name);
  check_not_input(name, "overwrite");
  struct stat st {};
  // only a plain file of its own is added to; a link is replaced, never written through
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
    return create_file(name);
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  FILE* fp = fd < 0 ? nullptr : ::fdopen(fd, "a");
  if (fp == nullptr) {
    if (fd >= 0) ::close(fd);
    fatal("[e] cannot open '%s' for appending: %s\n", name.c_str(), std::strerror(errno));
  }
  return fp;
}

FILE* append_made_file(const std::string& name) {
  return made_by_this_run(name) ? append_file(name) : create_file(name);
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
    const int fd = ::open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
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

void append_whole(const std::string& name, const std::string& text, const std::string& header) {
  if (is_pseudo_file(name)) {
    scoped_file out(append_output(name));
    std::fputs((header + text).c_str(), out.get());
    out.close();
    return;
  }
  check_not_input(name, "overwrite");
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
  const std::string all = st.st_size == 0 ? header + text : text;
  size_t done = 0;
  while (done < all.size()) {
    const ssize_t n = ::write(fd, all.data() + done, all.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      // no half statement is left for the next run to add after
      if (::ftruncate(fd, st.st_size) != 0) {
        // nothing more to do: the message below says the text is not whole
      }
      ::close(fd);
      fatal("[e] an output file could not be written completely: '%s': %s\n", name.c_str(), std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);  // lets go of the lock
  const std::lock_guard<std::mutex> hold(made_files_lock);
  made_files().insert(name);
}

void replace_shared_file(const std::string& name, const std::string& text) {
  if (is_pseudo_file(name)) {
    scoped_file out(open_output(name));
    std::fputs(text.c_str(), out.get());
    out.close();
    return;
  }
  check_not_input(name, "overwrite");
  struct stat st {};
  // a link is replaced by the rename, never written through; what is no
  // file is refused as create_file refuses it
  if (::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) remove_entry(name);
  std::string temp = name + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) fatal("[e] cannot create '%s': %s\n", name.c_str(), std::strerror(errno));
  const mode_t mask = ::umask(0);  // the mode create_file would give
  ::umask(mask);
  int err = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  for (size_t done = 0; err == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n == 0 || errno != EINTR) err = n == 0 ? EIO : errno;
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(temp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    fatal("[e] cannot write '%s': %s\n", name.c_str(), std::strerror(err));
  }
  const std::lock_guard<std::mutex> hold(made_files_lock);
  made_files().insert(name);
}

void remove_shared_file(const std::string& name) {
  if (is_pseudo_file(name) || name.empty()) return;
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    remove_file(name);  // nothing, a link or what cannot be removed: as ever
    return;
  }
  check_not_input(name, "remove");
  const int fd = open_locked(name, O_RDONLY, LOCK_EX, false);
  if (fd < 0) {
    remove_file(name);
    return;
  }
  if (::unlink(name.c_str()) != 0) {
    const int err = errno;
    ::close(fd);
    fatal("[e] cannot remove '%s': %s\n", name.c_str(), std::strerror(err));
  }
  ::close(fd);
}

bool made_by_this_run(const std::string& name) {
  const std::lock_guard<std::mutex> hold(made_files_lock);
  return made_files().count(name) != 0;
}

void forget_made_files() {
  const std::lock_guard<std::mutex> hold(made_files_lock);
  made_files().clear();
  claimed_inputs().clear();
  claimed_outputs().clear();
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

bool regular_file_here(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void fail_nonexist_file(const std::string& name) {
  if (!exist_file(name)) fatal("[e] file '%s' does not exist\n", name.c_str());
}

long file_size(const std::string& name) {
  FILE* fp = open_file(name, "rb");
  std::fseek(fp, 0, SEEK_END);
  long n = std::ftell(fp);
  close_file(fp);
  return n;
}

bool is_empty_file(const std::string& name) { return file_size(name) == 0; }

void create_empty_file(const std::string& name) {
  if (is_pseudo_file(name)) return;
  close_file(create_file(name));
}

void remove_file(const std::string& name) {
  if (is_pseudo_file(name) || name.empty()) return;
  // nothing under the name (the usual case for the files a run clears
  // beforehand): nothing to check or remove, and no path to resolve
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return;
  check_not_input(name, "remove");
  remove_entry(name);
}

void remove_made_file(const std::string& name) {
  if (made_by_this_run(name)) remove_file(name);
}

void remove_empty_file(const std::string& name) {
  if (made_by_this_run(name) && regular_file_here(name) && file_size(name) == 0) remove_file(name);
}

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

bool folder_writable(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

int acquire_lock_file(const std::string& name, lock_kind kind) {
  if (parent_holds_lock(name)) return LOCK_OF_PARENT;
  constexpr int kStepMs = 5, kSharedWaitMs = 1000;
  int waited_ms = 0;
  if (!folder_writable(folder_of(name))) return LOCK_NOT_NEEDED;
  // a holder removes the file before it lets go: a lock won on a file that
  // is no longer under the name is no lock, and the new file is tried
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // read only: an empty lock of another user, left in a shared folder, can
    // still be locked; flock needs no write access
    const int fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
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
  // user's file in a sticky folder stays: the next run locks it again). A
  // shared lock goes with its last holder: one that cannot make it its own
  // leaves the file to the others.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(name.c_str());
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
  check_not_input(dst, "overwrite");
  if (std::rename(src.c_str(), dst.c_str()) != 0)
    fatal("rename_file failed: <%s> (to <%s>)\n", src.c_str(), dst.c_str());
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

std::string get_filestr(const std::string& name) {
  scoped_file in(open_file(name, "r"));
  std::string s, line;
  while (get_line(in.get(), line)) {
    s += line;
    s += '\n';
  }
  in.close();
  return s;
}

std::string get_clean_filestr(const std::string& name) {
  scoped_file in(open_file(name, "r"));
  std::string s, line;
  while (get_line(in.get(), line)) {
    if (is_doc_string(line)) continue;
    nullify_line_comment(line);  // fatal on a line it cannot tokenize
    s += trim(line);
    s += ' ';
  }
  in.close();
  return rtrim(s);
}

std::vector<std::string> get_filelines(const std::string& name, long max_lines) {
  scoped_file in(open_file(name, "r"));
  line_reader reader(in.get(), name, max_lines);
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  in.close();
  return lines;
}

void check_filelines(const std::string& name) {
  std::vector<std::string> lines = get_filelines(name);
  runlog_msg("\nA total of %d lines:\n", static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) runlog_msg("%d..\t%s\n", static_cast<int>(i), lines[i].c_str());
}

bool is_coordinate_file_name(std::string_view name) { return zor_ncmatch(std::string(name), COORD_SUFFIX); }

// A folder can be opened for reading but holds no records: not a coordinate file.
bool valid_coordinate_file(const std::string& name) {
  std::error_code ec;
  return is_coordinate_file_name(name) && exist_file(name) &&
         (is_pseudo_file(name) || !std::filesystem::is_directory(name, ec));
}

std::vector<std::string> read_coord_list(const std::string& list_file) {
  scoped_file in(open_file(list_file, "r"));
  line_reader reader(in.get(), list_file);
  std::vector<std::string> names(1);  // 1-based
  std::string line;
  while (reader.next(line)) {
    if (is_doc_string(line)) continue;
    std::string word = trim_word(line);  // a name is the line's first word, kept whole
    if (valid_coordinate_file(word)) names.push_back(word);
  }
  in.close();
  return names;
}

long keep_coord_lists(const std::string& list_file, const std::vector<std::string>& names) {
  runlog_msg("[i] process a list of target structures: '%s'\n", list_file.c_str());
  const long count = static_cast<long>(names.size()) - 1;
  if (count <= 0) fatal("[e] no valid coordinate files listed in '%s'\n", list_file.c_str());
  runlog_msg("    %ld valid coordinate files\n", count);
  // parallel list runs of other prefixes write it too
  std::string listed;
  for (long i = 1; i <= count; ++i) listed += names[static_cast<size_t>(i)] + "\n";
  replace_shared_file("PDB-lists.txt", listed);
  return count;
}

std::vector<std::string> get_coord_lists(long& count, const std::string& list_file) {
  std::vector<std::string> names = read_coord_list(list_file);
  count = keep_coord_lists(list_file, names);
  return names;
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

namespace {
// One line, at most MAX_LINE_BYTES of it: false at the end of input with
// nothing read. A longer line sets `cut` and its rest is left unread.
bool read_bounded_line(FILE* fp, std::string& line, bool& cut) {
  line.clear();
  cut = false;
  if (fp == nullptr) return false;
  int c;
  bool any = false;
  while ((c = std::getc(fp)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      int next = std::getc(fp);
      if (next != '\n' && next != EOF) std::ungetc(next, fp);
      break;
    }
    if (line.size() == MAX_LINE_BYTES) {
      cut = true;
      break;
    }
    line += static_cast<char>(c);
  }
  return any;
}
}  // namespace

bool get_line(FILE* fp, std::string& line) {
  bool cut = false;
  const bool any = read_bounded_line(fp, line, cut);
  if (cut) fatal("[e] a line longer than %zu bytes -- not a file this program reads\n", MAX_LINE_BYTES);
  return any;
}

bool line_reader::next(std::string& line) {
  bool cut = false;
  if (!read_bounded_line(fp_, line, cut)) return false;
  ++number_;
  if (cut) fatal_long_line(name_, number_);
  if (max_lines_ > 0 && number_ > max_lines_)
    fatal("[e] %s, line %ld: more than %ld lines -- not read further\n", name_.c_str(), number_, max_lines_);
  return true;
}

void fatal_long_line(const std::string& name, long line) {
  fatal("[e] %s, line %ld: longer than %zu bytes -- not read further\n", name.c_str(), line, MAX_LINE_BYTES);
}

bool read_once_input(const std::string& name) {
  if (is_stdin(name)) return true;
  struct stat st {};
  return stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void skip_num_lines(FILE* fp, long n) {
  if (fp == nullptr || n < 1) return;
  std::string line;
  for (long i = 0; i < n; ++i)
    if (!get_line(fp, line)) logit_fatal(sformat("\t%ld < %ld required lines to skip\n", i + 1, n).c_str());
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
  if (exist_file(file)) return "./";
  const char* env = std::getenv("BELQO_VASK");
  std::string dir = data_home();
  if (env == nullptr && dir.empty()) fatal("get_sysdir(): can't locate directory with file [%s]\n", file.c_str());
  add_end_slash(dir);
  return dir + subdir + "/";
}

std::string get_sysfile(const std::string& subdir, const std::string& file) {
  std::string path = get_sysdir(subdir, file) + file;
  if (!exist_file(path)) fatal("get_sysfile(): can't locate file [%s]\n", path.c_str());
  std::atomic<long>* uses = data_file_counter(file);
  if (uses != nullptr && (*uses)++ == 0 && VERBOSITY > 1) prglog_msg("...... %s ......\n", path.c_str());
  return path;
}

}  // namespace vask
