// The claims and their gate: see file_claims.hpp.
#include "files/file_claims.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "files/claim_index.hpp"
#include "files/file.hpp"
#include "files/script_quote.hpp"
#include "support/error.hpp"

namespace vask {

using namespace claims_detail;

namespace {
// Guards the claim index: structures analysed on several threads make files too.
std::mutex claims_lock;
claim_index& claims() {
  static claim_index index;
  return index;
}

[[noreturn]] void refuse_auxiliary_name(const char* what, const std::string& name) {
  fatal("[e] the %s '%s' has the name of an auxiliary file this run writes or "
        "removes: rename it or choose another --prefix\n",
        what, name.c_str());
}

// An input under a name the run writes or removes as its own: a named one
// as any such name, one on standard input naming the file it is.
[[noreturn]] void refuse_auxiliary_input(const char* what, const file_id& in, const std::string& own) {
  if (!in.stream) refuse_auxiliary_name(what, in.name);
  fatal("[e] the %s on standard input is '%s', an auxiliary file this run writes or removes: "
        "rename it or choose another --prefix\n",
        what, own.c_str());
}

// The word for a change in the messages: "refusing to WORD it".
const char* refusal_word(change how) {
  return how == change::write ? "overwrite" : how == change::remove ? "remove" : "rename";
}

// A claim made once the opens have begun comes too late: what it guards
// may have been written already.
void refuse_late_claim(const claim_index& index, const std::string& name) {
  if (index.sealed()) fatal("[e] internal error: '%s' is claimed after the claim step ended\n", name.c_str());
}

// The file standard input reads, as an input of the run: compared with
// every name the run writes or removes as a named input is. None when it
// is closed.
std::optional<file_id> identify_standard_input(const std::string& name) {
  struct stat st {};
  if (::fcntl(STDIN_FILENO, F_GETFD) == -1 || ::fstat(STDIN_FILENO, &st) != 0) return std::nullopt;
  file_id id{name, "<standard input>"};
  id.exists = true;
  id.char_device = S_ISCHR(st.st_mode);
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.entry = true;
  id.stream = true;
  id.descriptor = STDIN_FILENO;
  return id;
}

void claim_any_input(const char* what, const std::string& name, role kind) {
  std::optional<file_id> stream = is_stdin(name) ? identify_standard_input(name) : std::nullopt;
  if (no_file(name) && !stream) return;
  // a device read (a terminal, /dev/null) is no file the run could write
  if (stream && stream->char_device) return;
  file_id in = stream ? std::move(*stream) : identify(name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  claim_index& index = claims();
  refuse_late_claim(index, name);
  if (const claim* out = index.find(in, [](const claim& c) { return !is_input(c.kind); })) {
    if (out->kind == role::auxiliary) refuse_auxiliary_input(what, in, out->id.name);
    fatal("[e] the %s '%s' is the %s: refusing to %s it\n", index.what(*out), out->id.name.c_str(), what,
          refusal_word(out->how));
  }
  // a file listed again adds nothing: each file's chains stay short
  if (index.find(in, [&](const claim& c) { return c.kind == kind; }) == nullptr) index.add(std::move(in), what, kind);
}

// The system's limits on a name given to open(): each part, and the whole.
constexpr size_t kNameMax = 255;
constexpr size_t kPathMax = 4095;

void check_name_fits(const char* what, const std::string& name) {
  if (name.size() > kPathMax)
    fatal("[e] cannot write the %s '%s': its name is longer than %zu bytes\n", what, name.c_str(), kPathMax);
  for (size_t start = 0; start < name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (end - start > kNameMax)
      fatal("[e] cannot write the %s '%s': its part '%s' is longer than %zu bytes\n", what, name.c_str(),
            name.substr(start, end - start).c_str(), kNameMax);
    start = end + 1;
  }
}

// The program's own names: the file layer makes each anew, a link under it
// replaced, never written through.
bool made_anew(role r) { return r == role::own_output || r == role::auxiliary; }

std::string folder_of(const std::string& name) {
  const std::filesystem::path parent = std::filesystem::path(name).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Why the run, as the user it is, cannot unlink the entry st under the
// name (to replace or remove it), or null when it can.
const char* unlink_refusal(const std::string& name, const struct stat& st) {
  const std::string folder = folder_of(name);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "its folder is not writable";
  if (others_in_sticky_folder(name, st)) return "it belongs to another user in a sticky folder";
  return nullptr;
}

// The levels tests assume in place of the machine's (assume_protected_levels).
std::optional<protected_levels>& assumed_levels() {
  static std::optional<protected_levels> levels;  // set by tests only, and cleared by them
  return levels;
}
int read_level(const char* path) {
  std::FILE* in = std::fopen(path, "re");
  int level = 0;  // a system without the setting has no such guard
  if (in != nullptr) {
    if (std::fscanf(in, "%d", &level) != 1) level = 0;
    std::fclose(in);
  }
  return level;
}

// Why the system would refuse to open the existing file st as a name the
// run makes (O_CREAT): in a sticky folder, a regular file or FIFO of
// neither the run's user nor the folder's owner, under fs.protected_regular
// or fs.protected_fifos (level 1: a folder anyone may write; 2: also one its
// group may). Null when it would not.
const char* protected_refusal(const std::string& name, const struct stat& st) {
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return nullptr;
  std::error_code ec;
  // the folder the file is in, links followed, as the system finds it
  const std::filesystem::path real = std::filesystem::canonical(name, ec);
  const std::string folder = ec ? folder_of(name) : real.parent_path().string();
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return nullptr;
  if (st.st_uid == dir.st_uid || st.st_uid == ::geteuid()) return nullptr;
  const bool regular = S_ISREG(st.st_mode);
  const int level = assumed_levels() ? (regular ? assumed_levels()->regular : assumed_levels()->fifos)
                                     : read_level(regular ? "/proc/sys/fs/protected_regular"
                                                          : "/proc/sys/fs/protected_fifos");
  if (level < 1 || ((dir.st_mode & S_IWOTH) == 0 && (level < 2 || (dir.st_mode & S_IWGRP) == 0))) return nullptr;
  return regular ? "it belongs to another user in a sticky folder that fs.protected_regular guards"
                 : "it belongs to another user in a sticky folder that fs.protected_fifos guards";
}

// A link another user put in a sticky folder (as /tmp) leads wherever its
// owner chose: it is not followed, by root either, as fs.protected_symlinks
// would have it whatever the machine's setting (a link of the run's user or
// of the folder's owner is followed).
void refuse_others_link(const char* what, const std::string& name) {
  struct stat st {}, dir {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  if (::stat(folder_of(name).c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return;
  if (st.st_uid == ::geteuid() || st.st_uid == dir.st_uid) return;
  fatal("[e] cannot write the %s '%s': it is a link of another user in a sticky folder\n", what, name.c_str());
}

// A name the user gave, as the run will write it in place (open_output).
void check_user_output(const char* what, const std::string& name, folder_use use) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    // writing through a link to nothing would make a file where it points
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      fatal("[e] cannot write the %s '%s': it is a link that leads to no file\n", what, name.c_str());
    check_output_folder(what, name, folder_use::write);
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    if (use != folder_use::exist) fatal("[e] cannot write the %s '%s': it is a folder\n", what, name.c_str());
    check_output_folder(what, name, folder_use::write);  // a list's reports are made in it
    return;
  }
  if (S_ISSOCK(st.st_mode)) fatal("[e] cannot write the %s '%s': it is a socket\n", what, name.c_str());
  if (::access(name.c_str(), W_OK) != 0)
    fatal("[e] cannot write the %s '%s': %s\n", what, name.c_str(), std::strerror(errno));
  if (const char* why = protected_refusal(name, st))
    fatal("[e] cannot write the %s '%s': %s\n", what, name.c_str(), why);
  if (!S_ISREG(st.st_mode)) return;  // a device or FIFO is opened when written, not before
  // an append-only or immutable file passes access(): the open says so
  if (const int err = write_open_error(name); err != 0)
    fatal("[e] cannot write the %s '%s': %s\n", what, name.c_str(), std::strerror(err));
}

[[noreturn]] void refuse_no_regular_file(const std::string& name) {
  // the file layer's own words, said before the first write
  fatal("[e] '%s' is not a regular file: refusing to write or remove it (rename it, or "
        "choose another --prefix)\n", name.c_str());
}

// Each name checked for what the run does with it (check_output_folder).
void check_use(const char* what, const std::string& name, role kind, change how, folder_use use) {
  if (how != change::write) return;  // a removal: checked where the run decides on it
  struct stat st {};
  if (kind == role::auxiliary) {
    // the main run checks their folder as it plans them; where it can write
    // there, it removes or makes anew what it finds under them
    if (use == folder_use::write && ::lstat(name.c_str(), &st) == 0 &&
        ::access(folder_of(name).c_str(), W_OK | X_OK) == 0)
      check_made_anew(what, name);
    return;
  }
  if (kind == role::user_output) {
    // opened as named, through a link: what is there is written in place
    check_user_output(what, name, use);
    return;
  }
  if (use == folder_use::exist) {
    check_output_folder(what, name, use);
    return;
  }
  // added to in place: a plain file of one name only, else made anew
  if (use == folder_use::add && ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
    if (::access(name.c_str(), W_OK) != 0)
      fatal("[e] cannot add to the %s '%s': %s\n", what, name.c_str(), std::strerror(errno));
    return;
  }
  check_made_anew(what, name);
}

// How the file layer opens a name so claimed.
planned_open opening_of(role kind, change how, folder_use use) {
  if (how != change::write) return planned_open::remove;
  if (kind == role::user_output) return planned_open::write_in_place;
  return use == folder_use::add ? planned_open::append : planned_open::create_anew;
}

// What a name on a stream carries: a log may stay on a closed standard error.
enum class stream_use { output, log };

// The device that is always full (/dev/full): a run writing there fails at
// its first flush, after its other files are written, so it is refused as
// claimed. No other file shows that it is full before it is written.
bool always_full(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 7;
}
void refuse_always_full(const char* what, const std::string& name, int fd) {
  struct stat st {};
  if ((fd >= 0 ? ::fstat(fd, &st) : ::stat(name.c_str(), &st)) != 0 || !always_full(st)) return;
  if (fd == STDOUT_FILENO) fatal("[e] cannot write standard output: %s\n", std::strerror(ENOSPC));
  fatal("[e] cannot write the %s '%s': %s\n", what, name.c_str(), std::strerror(ENOSPC));
}

// Whether the descriptor takes writes: a closed one, or one opened for
// reading only (standard input, a file handed down with "5<"), would lose
// the output at its first write, after the run's other files are written.
bool open_for_writing(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// A standard stream closed at the start holds /dev/null: an output there
// would be lost without a word. The run log alone may be: its
// messages are dropped as the shell's "2>&-" asks.
void refuse_closed_stream(int fd, stream_use use) {
  if (!stream_closed_at_start(fd) || (fd == STDERR_FILENO && use == stream_use::log)) return;
  fatal("[e] cannot write standard %s: %s\n", fd == STDOUT_FILENO ? "output" : "error", std::strerror(EBADF));
}

// A stream the user named, by its pseudo-name, a link to a descriptor
// (/dev/stdout, /dev/fd/5) or another name of the file standard output or
// error has open (the file the shell sent it to): claimed as that file and
// written through the descriptor, never opened again at the file's start.
// The names of a stream share it: each is written through the one
// description, at the offset every write to the stream moves on, so two
// outputs on one stream are no clash. A standard stream closed when the run
// started, a descriptor that is not open or takes no writes, is refused
// here, for every command, before anything is written.
void claim_stream(const char* what, const std::string& name, stream_use use) {
  const int fd = descriptor_of(name);
  refuse_closed_stream(fd, use);
  std::optional<file_id> out = identify_stream(name);
  if (!out || !open_for_writing(fd))
    fatal("[e] cannot write the %s '%s': %s\n", what, name.c_str(), std::strerror(EBADF));
  refuse_always_full(what, name, out->descriptor);
  const std::lock_guard<std::mutex> hold(claims_lock);
  claim_index& index = claims();
  refuse_late_claim(index, name);
  if (const claim* in = index.find(*out, [](const claim& c) { return is_input(c.kind); }))
    fatal("[e] the %s '%s' is the %s: refusing to overwrite it\n", what, name.c_str(), index.what(*in));
  const claim* other = index.find(*out, [&](const claim& c) {
    return !c.id.stream && !(out->char_device && c.kind == role::user_output);
  });
  if (other != nullptr) {
    if (other->kind == role::auxiliary) refuse_auxiliary_name(what, name);
    fatal("[e] the %s '%s' and the %s '%s' are the same file\n", index.what(*other), other->id.name.c_str(), what,
          name.c_str());
  }
  index.add(std::move(*out), what, role::user_output, change::write, planned_open::write_in_place);
}

void claim_any_output(const char* what, const std::string& name, role kind, change how = change::write,
                      folder_use use = folder_use::write, stream_use stream = stream_use::output) {
  if (kind == role::user_output && !no_file(name)) refuse_others_link(what, name);
  if (kind == role::user_output && descriptor_of(name) >= 0) {
    claim_stream(what, name, stream);
    return;
  }
  if (no_file(name)) return;
  if (kind == role::user_output) refuse_always_full(what, name, -1);
  // found now rather than at the first write to it, after the others
  check_name_fits(what, name);
  file_id out = identify(name);
  // two own names linked to one file are two files once made anew
  const std::string place = made_anew(kind) ? own_place(name) : std::string();
  const std::lock_guard<std::mutex> hold(claims_lock);
  claim_index& index = claims();
  refuse_late_claim(index, name);
  if (const claim* in = index.find(out, [](const claim& c) { return is_input(c.kind); })) {
    if (kind == role::auxiliary) refuse_auxiliary_input(index.what(*in), in->id, name);
    fatal("[e] the %s '%s' is the %s: refusing to %s it\n", what, name.c_str(), index.what(*in), refusal_word(how));
  }
  bool again = false;  // the same claim made twice adds nothing
  // two outputs opened as named into one character device (a run silenced
  // with /dev/null) lose nothing to each other; the program's own names are
  // made anew, which a device refuses anyway
  const bool shared_device = out.char_device && kind == role::user_output;
  const claim* other = index.find(out, [&](const claim& c) {
    const bool same = c.id.name == name && index.what(c) == std::string_view(what);
    again = again || same;
    return !same && !(shared_device && c.kind == role::user_output) &&
           !(made_anew(kind) && made_anew(c.kind) && own_place(c.id.name) != place);
  });
  if (other != nullptr) {
    if (other->kind == role::auxiliary) refuse_auxiliary_name(what, name);
    if (kind == role::auxiliary) refuse_auxiliary_name(index.what(*other), other->id.name);
    if (other->id.stream)
      fatal("[e] the %s '%s' and the %s '%s' are the same file\n", index.what(*other), other->id.name.c_str(), what,
            name.c_str());
    fatal("[e] the %s and the %s are the same file '%s'\n", index.what(*other), what, name.c_str());
  }
  // a clash is said first: it is the fault whatever the user may write
  check_use(what, name, kind, how, use);
  if (!again) {
    // the file layer makes an output anew in place of a link under its name:
    // the name stays claimed where the link was
    std::optional<file_id> here = link_location(name);
    const planned_open opening = opening_of(kind, how, use);
    index.add(std::move(out), what, kind, how, opening);
    if (here) index.add(std::move(*here), what, kind, how, opening);
  }
}
}  // namespace

bool others_in_sticky_folder(const std::string& name, const struct stat& st) {
  // a sticky folder keeps each user's entries to that user: the system lets
  // root and the folder's owner replace or remove them too, but a run keeps
  // to its own user's entries whoever it runs as (a root run owns /tmp,
  // which says nothing of whose files are in it)
  struct stat dir {};
  return ::stat(folder_of(name).c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && st.st_uid != ::geteuid();
}

void check_made_anew(const char* what, const std::string& name) {
  check_output_folder(what, name, folder_use::write);
  struct stat st {};
  if (no_file(name) || ::lstat(name.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) refuse_no_regular_file(name);
  // a link to a device, FIFO, folder or another link is no earlier run's
  // file: replacing it (/dev/stdout, as root) would take the name from
  // everyone who uses it. Its first step only: followed to its end,
  // /dev/stdout is whatever file standard output was sent to.
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(name, ec);
    const std::filesystem::path step = target.is_absolute() ? target : std::filesystem::path(name).parent_path() / target;
    struct stat first {};
    if (ec || (::lstat(step.c_str(), &first) == 0 && !S_ISREG(first.st_mode)))
      fatal("[e] cannot replace the %s '%s': it is a link to something other than a regular file\n", what,
            name.c_str());
  }
  if (const char* why = unlink_refusal(name, st))
    fatal("[e] cannot replace the %s '%s': %s\n", what, name.c_str(), why);
}

void check_output_folder(const char* what, const std::string& name, folder_use use) {
  if (no_file(name) || name == "none") return;
  const std::string folder = folder_of(name);
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec))
    fatal("[e] cannot write the %s '%s': the folder '%s' does not exist\n", what, name.c_str(), folder.c_str());
  if (!std::filesystem::is_directory(folder, ec))
    fatal("[e] cannot write the %s '%s': '%s' is not a folder\n", what, name.c_str(), folder.c_str());
  if (use == folder_use::write && ::access(folder.c_str(), W_OK | X_OK) != 0)
    fatal("[e] cannot write the %s '%s': the folder '%s' is not writable\n", what, name.c_str(), folder.c_str());
}

bool same_file(const std::string& a, const std::string& b) { return same_id(identify(a), identify(b)); }

bool same_input_file(const std::string& input, const std::string& name) {
  if (!is_stdin(input)) return same_file(input, name);
  const std::optional<file_id> in = identify_standard_input(input);
  if (!in || in->char_device || no_file(name)) return false;
  const file_id other = identify(name);
  return other.exists && other.dev == in->dev && other.ino == in->ino;
}

void check_input_readable(const std::string& name) {
  // a missing file is its reader's to report, as each does in its own words
  if (const int err = read_access_error(name); err != 0 && err != ENOENT)
    fatal("[e] cannot read '%s': %s\n", name.c_str(), std::strerror(err));
  // a folder opens for reading as a file does: its reader would find it
  // only at the open, after the run has written
  std::error_code ec;
  if (!no_file(name) && std::filesystem::is_directory(name, ec))
    fatal("[e] '%s' is a folder, not a file\n", name.c_str());
}

void claim_input(const char* what, const std::string& name) {
  claim_any_input(what, name, role::input);
  check_input_readable(name);
}

void claim_guarded_input(const char* what, const std::string& name) { claim_any_input(what, name, role::input); }

void check_input_exists(const std::string& name) {
  if (!name.empty() && read_access_error(name) == ENOENT) fatal("required file <%s> does not exist!\n", name.c_str());
}

void claim_required_input(const char* what, const std::string& name) {
  claim_input(what, name);
  check_input_exists(name);
}

void claim_reread_input(const char* what, const std::string& name) {
  claim_any_input(what, name, role::reread_input);
  check_input_readable(name);
}

void claim_output(const char* what, const std::string& name) { claim_any_output(what, name, role::user_output); }

void claim_log(const char* what, const std::string& name) {
  claim_any_output(what, name, role::user_output, change::write, folder_use::write, stream_use::log);
}

void claim_output_prefix(const char* what, const std::string& name) {
  claim_any_output(what, name, role::user_output, change::write, folder_use::exist);
}

void claim_own_output(const char* what, const std::string& name, folder_use use) {
  claim_any_output(what, name, role::own_output, change::write, use);
}

void claim_output_or_own(const char* what, const std::string& name, const std::string& fixed) {
  claim_any_output(what, name, name != fixed ? role::user_output : role::own_output);
}

namespace {
// The main command's own names, claimed as the run writes them or only
// removes them (how), after any other claim that covers them.
void claim_auxiliary(const std::vector<std::string>& names, change how, folder_use use) {
  for (const std::string& name : names) {
    if (no_file(name)) continue;
    const file_id id = identify(name);
    const std::string place = own_place(name);
    {
      const std::lock_guard<std::mutex> hold(claims_lock);
      // an earlier run's file read again, or this name claimed as the run's
      // own already (a shared file it adds to): that claim covers it. Another
      // own name linked to the same file does not: this one is made anew
      // in its own place, which must stay claimed.
      const auto covered = [&](const claim& c) {
        return c.kind == role::reread_input || (c.kind == role::own_output && own_place(c.id.name) == place);
      };
      if (claims().find(id, covered) != nullptr) continue;
    }
    claim_any_output("auxiliary file", name, role::auxiliary, how, use);
  }
}
}  // namespace

void claim_auxiliary_names(const std::vector<std::string>& names, bool replaced) {
  claim_auxiliary(names, change::write, replaced ? folder_use::write : folder_use::exist);
}

namespace {
// Whether a name the run only removes is one it can remove: else it is left
// where it is, since the run writes nothing there (another user's file in a
// sticky folder, a folder it cannot write, a FIFO or a folder under it).
bool removable_or_left(const std::string& name) {
  struct stat st {};
  if (no_file(name) || ::lstat(name.c_str(), &st) != 0) return true;  // whatever comes is this run's to clear
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  return unlink_refusal(name, st) == nullptr;
}
}  // namespace

void claim_auxiliary_removals(const std::vector<std::string>& names) {
  // planned as removals: a writer asking own_file_planned is told no, and one
  // that wrote anyway would be an error of the program (those the run also
  // writes are claimed so first, which this leaves as they are)
  claim_auxiliary(names, change::remove, folder_use::exist);
  claim_index::own_set set{names, {}};
  for (const std::string& name : names)
    if (removable_or_left(name)) set.removed.push_back(name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  claims().keep_set(kAuxiliaryRemovals, std::move(set));
}

void claim_own_set(const char* what, const std::vector<std::string>& names, bool written) {
  claim_index::own_set set{names, {}};
  for (const std::string& name : names) {
    if (written) {
      claim_own_output(what, name);
      set.removed.push_back(name);
      continue;
    }
    claim_any_output(what, name, role::own_output, change::remove);
    if (removable_or_left(name)) set.removed.push_back(name);
  }
  const std::lock_guard<std::mutex> hold(claims_lock);
  claims().keep_set(what, std::move(set));
}

std::vector<std::string> claimed_own_set(const char* what) {
  const std::lock_guard<std::mutex> hold(claims_lock);
  const claim_index::own_set* set = claims().set(what);
  return set != nullptr ? set->names : std::vector<std::string>{};
}

std::vector<std::string> claimed_own_removals(const char* what) {
  const std::lock_guard<std::mutex> hold(claims_lock);
  const claim_index::own_set* set = claims().set(what);
  return set != nullptr ? set->removed : std::vector<std::string>{};
}

std::string claimed_input(const std::string& name) {
  if (no_file(name)) return {};
  const file_id id = identify(name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  const claim* in = claims().find(id, [](const claim& c) { return is_input(c.kind); });
  return in != nullptr ? claims().what(*in) : std::string();
}

bool claimed_output(const std::string& name) {
  if (no_file(name)) return false;
  const file_id id = identify(name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  return claims().find(id, [](const claim& c) { return !is_input(c.kind); }) != nullptr;
}

std::optional<open_plan> planned_open_of(const std::string& name) {
  if (no_file(name)) return std::nullopt;
  const file_id id = identify(name);
  // where the name itself is, a link not followed: a link put under a name
  // since its claim leads elsewhere, but the name's own claim says how
  const file_id here{name, own_place(name)};
  const std::lock_guard<std::mutex> hold(claims_lock);
  const claim_index& index = claims();
  // the user's name as written first: another name of it is the same file
  const auto named = [&](const claim& k) { return k.kind == role::user_output && k.id.name == name; };
  const claim* c = index.find_name(here, named);
  // then any claim of the name's own place: another file's claim found by
  // inode may be of a file the run has removed since
  if (c == nullptr) c = index.find_name(here, [](const claim& k) { return !is_input(k.kind); });
  if (c == nullptr) c = index.find(id, named);
  if (c == nullptr) c = index.find(id, [](const claim& k) { return k.kind == role::user_output && !k.id.stream; });
  if (c == nullptr) c = index.find(id, [](const claim& k) { return !is_input(k.kind); });
  if (c == nullptr) c = index.find_name(id, [](const claim& k) { return !is_input(k.kind); });
  if (c == nullptr) {
    c = index.find(id, [](const claim& k) { return k.kind == role::reread_input; });
    if (c == nullptr) return std::nullopt;
  }
  return open_plan{c->opening, c->id.entry, c->id.stream ? c->id.descriptor : -1};
}

void forget_file_identity(dev_t dev, ino_t ino) {
  const std::lock_guard<std::mutex> hold(claims_lock);
  claims().forget_inode(dev, ino);
}

bool own_file_planned(const std::string& name) {
  if (no_file(name)) return false;  // never a stream: the program's own names are files
  const file_id here{name, own_place(name)};
  const std::lock_guard<std::mutex> hold(claims_lock);
  const claim_index& index = claims();
  // found by its place and its role alone: a user's output under the name
  // (the claim step lets one stand only where the run does not write the
  // row) or an input there is another file's role, never this one's
  return index.sealed() && index.find_name(here, [](const claim& k) {
    return made_anew(k.kind) && k.how == change::write;
  }) != nullptr;
}

bool user_output_planned(const std::string& name) {
  if (name.empty()) return false;
  {
    const std::lock_guard<std::mutex> hold(claims_lock);
    if (!claims().sealed()) return false;
  }
  // a stream is claimed by its descriptor, or refused in the claim step
  return no_file(name) || claimed_as_named_output(name);
}

bool claimed_as_named_output(const std::string& name) {
  if (no_file(name)) return false;
  const file_id id = identify(name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  return claims().find(id, [&](const claim& c) { return c.kind == role::user_output && c.id.name == name; }) != nullptr;
}

void check_not_input(const std::string& name, const char* action) {
  if (no_file(name)) return;
  const std::string what = claimed_input(name);
  if (!what.empty())
    fatal("[e] '%s' is the %s of this run: refusing to %s it\n", name.c_str(), what.c_str(), action);
}

namespace {
// Whether a claim of the name (as a file, or by its path: a claimed output
// made anew has another inode) covers the open.
bool claimed_for(const claim_index& index, const file_id& id, open_for how) {
  // the run's own outputs may be read back; only outputs may be written
  const auto fits = [&](const claim& c) { return how == open_for::reading || !is_input(c.kind); };
  return index.find(id, fits) != nullptr || index.find_name(id, fits) != nullptr;
}
[[noreturn]] void refuse_unclaimed(const std::string& name, open_for how) {
  fatal("[e] internal error: '%s' is opened for %s without having been claimed\n", name.c_str(),
        how == open_for::writing ? "writing" : "reading");
}
}  // namespace

void check_change(const std::string& name, change how) {
  if (no_file(name)) return;
  // the name is looked up once, for the inputs and for the seal
  const file_id id = identify(name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  claim_index& index = claims();
  if (const claim* in = index.find(id, [](const claim& c) { return is_input(c.kind); }))
    fatal("[e] '%s' is the %s of this run: refusing to %s it\n", name.c_str(), index.what(*in), refusal_word(how));
  if (!index.sealed())
    index.note_early_change(name, how);
  else if (!claimed_for(index, id, open_for::writing))
    refuse_unclaimed(name, open_for::writing);
}

void seal_claims() {
  std::optional<std::pair<std::string, change>> early;
  {
    const std::lock_guard<std::mutex> hold(claims_lock);
    early = claims().early_change();
    if (!early) {
      claims().seal();
      return;
    }
  }
  const change how = early->second;
  fatal("[e] internal error: '%s' is %s before the claim step ended\n", early->first.c_str(),
        how == change::write ? "opened" : how == change::remove ? "removed" : "renamed");
}

void check_claimed(const std::string& name, open_for how) {
  if (no_file(name)) return;
  {
    const std::lock_guard<std::mutex> hold(claims_lock);
    if (!claims().sealed()) return;
  }
  const file_id id = identify(name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  if (!claimed_for(claims(), id, how)) refuse_unclaimed(name, how);
}

namespace {
std::string script_name_key(const std::string& name, script_reader r, std::size_t offset) {
  return std::to_string(static_cast<int>(r)) + ':' + std::to_string(offset) + ':' + name;
}
}  // namespace

void note_checked_script_name(const std::string& name, script_reader r, std::size_t offset) {
  const std::lock_guard<std::mutex> hold(claims_lock);
  refuse_late_claim(claims(), name);
  claims().note_script_name(script_name_key(name, r, offset));
}

bool script_name_noted(const std::string& name, script_reader r, std::size_t offset) {
  const std::lock_guard<std::mutex> hold(claims_lock);
  return !claims().sealed() || claims().script_name_noted(script_name_key(name, r, offset));
}

std::string claim_data_file(const std::string& subdir, const std::string& file) {
  const std::string path = get_sysdir(subdir, file) + file;
  claim_input("data file", path);
  return path;
}

void forget_claims() {
  const std::lock_guard<std::mutex> hold(claims_lock);
  claims().clear();
}

void assume_protected_levels(std::optional<protected_levels> levels) { assumed_levels() = levels; }

}  // namespace vask
