// The claim index: see file_claims.hpp.
#include "support/file_claims.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include <sys/stat.h>

#include "support/error.hpp"
#include "support/file.hpp"

namespace vask {

namespace {
// Guards the claim index: structures analysed on several threads make files too.
std::mutex claims_lock;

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
  const std::lock_guard<std::mutex> hold(claims_lock);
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
  const std::lock_guard<std::mutex> hold(claims_lock);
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
    const std::lock_guard<std::mutex> hold(claims_lock);
    for (const file_id& out : claimed_outputs().ids()) user = user || (out.user && out.name == name);
  }
  return user ? open_output(name) : create_file(name);
}

void check_not_input(const std::string& name, const char* action) {
  if (no_file(name)) return;
  const file_id id = identify("", name);
  const std::lock_guard<std::mutex> hold(claims_lock);
  if (const file_id* in = claimed_inputs().first_match(id))
    fatal("[e] '%s' is the %s of this run: refusing to %s it\n", name.c_str(), in->what.c_str(), action);
}

void forget_claims() {
  const std::lock_guard<std::mutex> hold(claims_lock);
  claimed_inputs().clear();
  claimed_outputs().clear();
}

}  // namespace vask
