// The claim index: see file_claims.hpp.
#include "support/file_claims.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

#include "support/error.hpp"
#include "support/file.hpp"

namespace vask {

namespace {
// A name as a file: what it is (links followed) and where it resolves to.
struct file_id {
  std::string name, path;
  bool exists = false;
  bool char_device = false;  // /dev/null, a terminal: what is written there is not kept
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
file_id identify(const std::string& name) {
  file_id id{name, name};
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    id.exists = true;
    id.char_device = S_ISCHR(st.st_mode);
    id.dev = st.st_dev;
    id.ino = st.st_ino;
  }
  id.path = resolved_path(name);
  return id;
}
// An absolute folder with its links resolved as far as it exists.
std::string resolved_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path canon = std::filesystem::weakly_canonical(folder, ec);
  return (ec ? folder.lexically_normal() : canon).string();
}
// A name's place: its folder, resolved, and its last part. A link is placed
// where it is, not where it leads: the file layer replaces it.
struct place {
  std::string folder, leaf;
};
std::optional<place> place_of(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(name, ec);
  if (ec || !whole.has_filename()) return std::nullopt;
  return place{resolved_folder(whole.parent_path()), whole.filename().string()};
}
// A link's own place, as a name that does not exist yet: what replaces the
// link is found there by path. None for a name that is no link.
std::optional<file_id> link_location(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  const std::optional<place> p = place_of(name);
  if (!p) return std::nullopt;
  return file_id{name, (std::filesystem::path(p->folder) / p->leaf).string()};
}
bool no_file(const std::string& name) { return name.empty() || is_pseudo_file(name); }

// Names of the program's own, known only once the structure is read: the
// ones of one folder that the test accepts.
struct family {
  std::string what, folder;  // the folder resolved
  std::function<bool(std::string_view)> member;
  // By the name itself or by where its links lead.
  bool holds(const std::string& name, const std::string& path) const {
    for (const std::string* n : {&name, &path}) {
      const std::optional<place> p = no_file(*n) ? std::nullopt : place_of(*n);
      if (p && p->folder == folder && member(p->leaf)) return true;
    }
    return false;
  }
};
bool same_id(const file_id& a, const file_id& b) {
  if (no_file(a.name) || no_file(b.name)) return false;
  if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino;
  return a.name == b.name || a.path == b.path;
}

enum class role : unsigned char {
  input,
  reread_input,  // an earlier run's file under one of the program's own names
  user_output,
  own_output,
  auxiliary,
};
bool is_input(role r) { return r == role::input || r == role::reread_input; }

constexpr uint32_t kNone = UINT32_MAX;

// One claimed name. Claims of one file are chained, by inode and by path,
// from the head the index keeps for each key.
struct claim {
  file_id id;
  uint32_t next_same_inode = kNone, next_same_path = kNone;
  uint16_t what = 0;  // in the index's table of descriptions
  role kind = role::input;
};

struct inode_key {
  dev_t dev;
  ino_t ino;
  bool operator==(const inode_key&) const = default;
};
struct inode_of {
  inode_key operator()(const claim& c) const { return {c.id.dev, c.id.ino}; }
};
struct inode_hash {
  size_t operator()(const inode_key& k) const { return std::hash<ino_t>{}(k.ino) * 31 + std::hash<dev_t>{}(k.dev); }
};
struct path_of {
  std::string_view operator()(const claim& c) const { return c.id.path; }
};

// The latest claim of each key, the head of the chain of its claims: open
// addressing over claim numbers, the keys read from the claims themselves,
// so a key costs a few bytes rather than a node of its own.
template <class Key, class KeyOf, class Hash>
class head_table {
 public:
  uint32_t find(const Key& key, const std::deque<claim>& claims) const {
    if (slots_.empty()) return kNone;
    for (size_t i = Hash{}(key) & mask();; i = (i + 1) & mask()) {
      const uint32_t k = slots_[i];
      if (k == kNone || KeyOf{}(claims[k]) == key) return k;
    }
  }
  // Makes claim k the head of its key; the previous head, or kNone.
  uint32_t push(uint32_t k, const std::deque<claim>& claims) {
    if ((used_ + 1) * 2 > slots_.size()) grow(claims);
    uint32_t& slot = slot_of(KeyOf{}(claims[k]), claims);
    const uint32_t previous = slot;
    if (slot == kNone) ++used_;
    slot = k;
    return previous;
  }

 private:
  size_t mask() const { return slots_.size() - 1; }
  uint32_t& slot_of(const Key& key, const std::deque<claim>& claims) {
    for (size_t i = Hash{}(key) & mask();; i = (i + 1) & mask())
      if (slots_[i] == kNone || KeyOf{}(claims[slots_[i]]) == key) return slots_[i];
  }
  void grow(const std::deque<claim>& claims) {
    std::vector<uint32_t> old(std::max<size_t>(16, slots_.size() * 2), kNone);
    old.swap(slots_);
    for (uint32_t k : old)
      if (k != kNone) slot_of(KeyOf{}(claims[k]), claims) = k;
  }
  std::vector<uint32_t> slots_;  // a power of two of them, at most half used
  size_t used_ = 0;
};

// Every name of a run, read or written, in one index of two keys: device
// and inode for names that exist, resolved path for every name. Found in
// constant time, so a list of a million files is claimed in linear time;
// kept small (one record and two table slots a name), since such a list is
// claimed whole before its first structure.
class claim_index {
 public:
  const claim& add(file_id id, const char* what, role kind) {
    const auto k = static_cast<uint32_t>(claims_.size());
    claim& c = claims_.emplace_back(claim{std::move(id), kNone, kNone, what_index(what), kind});
    if (c.id.exists) c.next_same_inode = by_inode_.push(k, claims_);
    c.next_same_path = by_path_.push(k, claims_);
    return c;
  }
  // Calls f with each claim of the same file as id, once each, latest first.
  template <class F>
  void for_each_match(const file_id& id, F f) const {
    if (no_file(id.name)) return;
    if (id.exists)
      for (uint32_t k = by_inode_.find({id.dev, id.ino}, claims_); k != kNone; k = claims_[k].next_same_inode)
        f(claims_[k]);
    for (uint32_t k = by_path_.find(id.path, claims_); k != kNone; k = claims_[k].next_same_path)
      if (!id.exists || !claims_[k].id.exists) f(claims_[k]);  // the ones that exist are found by inode
  }
  // The first claim of the same file that pred accepts, or null.
  template <class P>
  const claim* find(const file_id& id, P pred) const {
    const claim* found = nullptr;
    for_each_match(id, [&](const claim& c) {
      if (pred(c)) found = &c;  // the last one met is the earliest claim
    });
    return found;
  }
  // The first claim of the name's resolved path that pred accepts, whatever
  // file is there now: a claimed output made anew has another inode.
  template <class P>
  const claim* find_name(const file_id& id, P pred) const {
    if (no_file(id.name)) return nullptr;
    for (uint32_t k = by_path_.find(id.path, claims_); k != kNone; k = claims_[k].next_same_path)
      if (pred(claims_[k])) return &claims_[k];
    return nullptr;
  }
  template <class F>
  void for_each(F f) const {
    for (const claim& c : claims_) f(c);
  }
  void add_family(family f) { families_.push_back(std::move(f)); }
  // The claimed family the name belongs to, or null.
  const family* family_of(const file_id& id) const {
    for (const family& f : families_)
      if (f.holds(id.name, id.path)) return &f;
    return nullptr;
  }
  const char* what(const claim& c) const { return whats_[c.what].c_str(); }
  void clear() { *this = claim_index{}; }
  void seal() { sealed_ = true; }
  bool sealed() const { return sealed_; }
  // The first change the file layer made before the seal: the seal refuses it.
  void note_early_change(const std::string& name, change how) {
    if (!early_change_) early_change_.emplace(name, how);
  }
  const std::optional<std::pair<std::string, change>>& early_change() const { return early_change_; }

 private:
  uint16_t what_index(const char* what) {
    for (size_t k = 0; k < whats_.size(); ++k)
      if (whats_[k] == what) return static_cast<uint16_t>(k);
    whats_.emplace_back(what);
    return static_cast<uint16_t>(whats_.size() - 1);
  }
  std::deque<claim> claims_;
  std::vector<std::string> whats_;  // a few descriptions, each kept once
  head_table<inode_key, inode_of, inode_hash> by_inode_;
  head_table<std::string_view, path_of, std::hash<std::string_view>> by_path_;
  std::vector<family> families_;  // a few at most: each is tested in turn
  bool sealed_ = false;  // the claim step has ended: every open is checked
  std::optional<std::pair<std::string, change>> early_change_;
};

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

[[noreturn]] void refuse_family_member(const char* what, const std::string& name, const std::string& family) {
  fatal("[e] the %s '%s' has the name of a %s this run may write: rename it\n", what, name.c_str(), family.c_str());
}

// A claim made once the opens have begun comes too late: what it guards
// may have been written already.
void refuse_late_claim(const claim_index& index, const std::string& name) {
  if (index.sealed()) fatal("[e] internal error: '%s' is claimed after the claim step ended\n", name.c_str());
}

void claim_any_input(const char* what, const std::string& name, role kind) {
  if (no_file(name)) return;
  file_id in = identify(name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  claim_index& index = claims();
  refuse_late_claim(index, name);
  if (const claim* out = index.find(in, [](const claim& c) { return !is_input(c.kind); })) {
    if (out->kind == role::auxiliary) refuse_auxiliary_name(what, name);
    fatal("[e] the %s '%s' is the %s: refusing to overwrite it\n", index.what(*out), out->id.name.c_str(), what);
  }
  if (const family* f = index.family_of(in)) refuse_family_member(what, name, f->what);
  // a file listed again adds nothing: each file's chains stay short
  if (index.find(in, [&](const claim& c) { return c.kind == kind; }) == nullptr) index.add(std::move(in), what, kind);
}

void claim_any_output(const char* what, const std::string& name, role kind) {
  if (no_file(name)) return;
  file_id out = identify(name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  claim_index& index = claims();
  refuse_late_claim(index, name);
  if (const claim* in = index.find(out, [](const claim& c) { return is_input(c.kind); })) {
    if (kind == role::auxiliary) refuse_auxiliary_name(index.what(*in), in->id.name);
    fatal("[e] the %s '%s' is the %s: refusing to overwrite it\n", what, name.c_str(), index.what(*in));
  }
  if (kind == role::user_output)
    if (const family* f = index.family_of(out)) refuse_family_member(what, name, f->what);
  bool again = false;  // the same claim made twice adds nothing
  // two outputs opened as named into one character device (a run silenced
  // with /dev/null) lose nothing to each other; the program's own names are
  // made anew, which a device refuses anyway
  const bool shared_device = out.char_device && kind == role::user_output;
  const claim* other = index.find(out, [&](const claim& c) {
    const bool same = c.id.name == name && index.what(c) == std::string_view(what);
    again = again || same;
    return !same && !(shared_device && c.kind == role::user_output);
  });
  if (other != nullptr) {
    if (other->kind == role::auxiliary) refuse_auxiliary_name(what, name);
    if (kind == role::auxiliary) refuse_auxiliary_name(index.what(*other), other->id.name);
    fatal("[e] the %s and the %s are the same file '%s'\n", index.what(*other), what, name.c_str());
  }
  if (!again) {
    // the file layer makes an output anew in place of a link under its name:
    // the name stays claimed where the link was
    std::optional<file_id> here = link_location(name);
    index.add(std::move(out), what, kind);
    if (here) index.add(std::move(*here), what, kind);
  }
}
}  // namespace

bool same_file(const std::string& a, const std::string& b) { return same_id(identify(a), identify(b)); }

void claim_input(const char* what, const std::string& name) { claim_any_input(what, name, role::input); }

void claim_reread_input(const char* what, const std::string& name) {
  claim_any_input(what, name, role::reread_input);
}

void claim_output(const char* what, const std::string& name) { claim_any_output(what, name, role::user_output); }

void claim_own_output(const char* what, const std::string& name) { claim_any_output(what, name, role::own_output); }

void claim_output_or_own(const char* what, const std::string& name, const std::string& fixed) {
  claim_any_output(what, name, name != fixed ? role::user_output : role::own_output);
}

void claim_auxiliary_names(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (no_file(name)) continue;
    const file_id id = identify(name);
    {
      const std::lock_guard<std::mutex> hold(claims_lock);
      // an earlier run's file read again, or a name the run claimed as its
      // own already (a shared file it adds to): that claim covers it
      const auto covered = [](const claim& c) { return c.kind == role::reread_input || c.kind == role::own_output; };
      if (claims().find(id, covered) != nullptr) continue;
    }
    claim_any_output("auxiliary file", name, role::auxiliary);
  }
}

void claim_own_family(const char* what, const std::string& folder, std::function<bool(std::string_view)> member) {
  std::error_code ec;
  family f{what, resolved_folder(std::filesystem::absolute(folder, ec)), std::move(member)};
  const std::lock_guard<std::mutex> hold(claims_lock);
  claim_index& index = claims();
  refuse_late_claim(index, folder);
  // the user's names are claimed first: one of them may be a member
  index.for_each([&](const claim& c) {
    if ((is_input(c.kind) || c.kind == role::user_output) && f.holds(c.id.name, c.id.path))
      refuse_family_member(index.what(c), c.id.name, what);
  });
  index.add_family(std::move(f));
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

FILE* output_file(const std::string& name) {
  bool user = false;
  if (!no_file(name)) {
    const file_id id = identify(name);
    const std::lock_guard<std::mutex> hold(claims_lock);
    user = claims().find(id, [&](const claim& c) { return c.kind == role::user_output && c.id.name == name; }) != nullptr;
  }
  return user ? open_output(name) : create_file(name);
}

void check_not_input(const std::string& name, const char* action) {
  if (no_file(name)) return;
  const std::string what = claimed_input(name);
  if (!what.empty())
    fatal("[e] '%s' is the %s of this run: refusing to %s it\n", name.c_str(), what.c_str(), action);
}

namespace {
// The word for a change in the messages: "refusing to WORD it".
const char* refusal_word(change how) {
  return how == change::write ? "overwrite" : how == change::remove ? "remove" : "rename";
}
// Whether a claim of the name (as a file, or by its path: a claimed output
// made anew has another inode) or a claimed family covers the open.
bool claimed_for(const claim_index& index, const file_id& id, open_for how) {
  // the run's own outputs may be read back; only outputs may be written
  const auto fits = [&](const claim& c) { return how == open_for::reading || !is_input(c.kind); };
  return index.find(id, fits) != nullptr || index.find_name(id, fits) != nullptr || index.family_of(id) != nullptr;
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

std::string claim_data_file(const std::string& subdir, const std::string& file) {
  const std::string path = get_sysdir(subdir, file) + file;
  claim_input("data file", path);
  return path;
}

void forget_claims() {
  const std::lock_guard<std::mutex> hold(claims_lock);
  claims().clear();
}

}  // namespace vask
