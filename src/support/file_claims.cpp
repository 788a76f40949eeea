// The claims and their gate: see file_claims.hpp.
#include "support/file_claims.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "support/claim_index.hpp"
#include "support/error.hpp"
#include "support/file.hpp"
#include "support/script_quote.hpp"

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

// The word for a change in the messages: "refusing to WORD it".
const char* refusal_word(change how) {
  return how == change::write ? "overwrite" : how == change::remove ? "remove" : "rename";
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

void claim_any_output(const char* what, const std::string& name, role kind, change how = change::write,
                      folder_use use = folder_use::write) {
  if (no_file(name)) return;
  // found now rather than at the first write to it, after the others
  check_name_fits(what, name);
  // a name only removed needs no folder: there is nothing to remove then
  if ((kind == role::user_output || kind == role::own_output) && how == change::write)
    check_output_folder(what, name, use);
  file_id out = identify(name);
  // two own names linked to one file are two files once made anew
  const std::string place = made_anew(kind) ? own_place(name) : std::string();
  const std::lock_guard<std::mutex> hold(claims_lock);
  claim_index& index = claims();
  refuse_late_claim(index, name);
  if (const claim* in = index.find(out, [](const claim& c) { return is_input(c.kind); })) {
    if (kind == role::auxiliary) refuse_auxiliary_name(index.what(*in), in->id.name);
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
    fatal("[e] the %s and the %s are the same file '%s'\n", index.what(*other), what, name.c_str());
  }
  if (!again) {
    // the file layer makes an output anew in place of a link under its name:
    // the name stays claimed where the link was
    std::optional<file_id> here = link_location(name);
    index.add(std::move(out), what, kind, how);
    if (here) index.add(std::move(*here), what, kind, how);
  }
}
}  // namespace

void check_output_folder(const char* what, const std::string& name, folder_use use) {
  if (no_file(name) || name == "none") return;
  const std::filesystem::path parent = std::filesystem::path(name).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec))
    fatal("[e] cannot write the %s '%s': the folder '%s' does not exist\n", what, name.c_str(), folder.c_str());
  if (!std::filesystem::is_directory(folder, ec))
    fatal("[e] cannot write the %s '%s': '%s' is not a folder\n", what, name.c_str(), folder.c_str());
  if (use == folder_use::write && ::access(folder.c_str(), W_OK | X_OK) != 0)
    fatal("[e] cannot write the %s '%s': the folder '%s' is not writable\n", what, name.c_str(), folder.c_str());
}

bool same_file(const std::string& a, const std::string& b) { return same_id(identify(a), identify(b)); }

void claim_input(const char* what, const std::string& name) { claim_any_input(what, name, role::input); }

void claim_reread_input(const char* what, const std::string& name) {
  claim_any_input(what, name, role::reread_input);
}

void claim_output(const char* what, const std::string& name) { claim_any_output(what, name, role::user_output); }

void claim_own_output(const char* what, const std::string& name, folder_use use) {
  claim_any_output(what, name, role::own_output, change::write, use);
}

void claim_own_removal(const char* what, const std::string& name) {
  claim_any_output(what, name, role::own_output, change::remove);
}

void claim_output_or_own(const char* what, const std::string& name, const std::string& fixed) {
  claim_any_output(what, name, name != fixed ? role::user_output : role::own_output);
}

void claim_auxiliary_names(const std::vector<std::string>& names) {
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
    claim_any_output("auxiliary file", name, role::auxiliary);
  }
}

void claim_own_set(const char* what, const std::vector<std::string>& names) {
  for (const std::string& name : names) claim_own_output(what, name, folder_use::exist);
  const std::lock_guard<std::mutex> hold(claims_lock);
  claims().keep_set(what, names);
}

std::vector<std::string> claimed_own_set(const char* what) {
  const std::lock_guard<std::mutex> hold(claims_lock);
  const std::vector<std::string>* set = claims().set(what);
  return set != nullptr ? *set : std::vector<std::string>{};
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

}  // namespace vask
