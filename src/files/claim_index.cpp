// The claim index: see claim_index.hpp.
#include "files/claim_index.hpp"

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "files/file.hpp"

namespace vask::claims_detail {

namespace {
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
}  // namespace

namespace {
void take_status(file_id& id, const struct stat& st) {
  id.exists = true;
  id.char_device = S_ISCHR(st.st_mode);
  id.dev = st.st_dev;
  id.ino = st.st_ino;
}
}  // namespace

file_id identify(const std::string& name) {
  file_id id{name, name};
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) take_status(id, st);
  id.entry = id.exists || ::lstat(name.c_str(), &st) == 0;
  id.path = resolved_path(name);
  return id;
}
std::optional<file_id> identify_stream(const std::string& name) {
  const int fd = descriptor_of(name);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  // a path no file has: the stream is found by its inode only
  file_id id{name, fd == STDOUT_FILENO   ? std::string("<standard output>")
                   : fd == STDERR_FILENO ? std::string("<standard error>")
                                         : "<descriptor " + std::to_string(fd) + ">"};
  take_status(id, st);
  id.entry = true;
  id.stream = true;
  id.descriptor = fd;
  return id;
}
std::optional<file_id> link_location(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  const std::optional<place> p = place_of(name);
  if (!p) return std::nullopt;
  file_id id{name, (std::filesystem::path(p->folder) / p->leaf).string()};
  id.entry = true;  // the link
  return id;
}
std::string own_place(const std::string& name) {
  if (std::optional<file_id> here = link_location(name)) return here->path;
  return resolved_path(name);
}
bool no_file(const std::string& name) { return name.empty() || is_pseudo_file(name); }

bool same_id(const file_id& a, const file_id& b) {
  if (no_file(a.name) || no_file(b.name)) return false;
  if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino;
  return a.name == b.name || a.path == b.path;
}

}  // namespace vask::claims_detail
