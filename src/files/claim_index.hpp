// The claim index: every name a run claims, read or written, under two
// keys, device and inode for a name that exists and the resolved path for
// every name, with the file identity it keys on. The claims and their gate
// (files/file_claims.cpp) query it; nothing else does.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/file_claims.hpp"

namespace vask::claims_detail {

// A name as a file: what it is (links followed) and where it resolves to.
struct file_id {
  std::string name, path;
  bool exists = false;
  bool char_device = false;  // /dev/null, a terminal: what is written there is not kept
  bool entry = false;        // something under the name itself, a link too (links not followed)
  bool stream = false;       // an open descriptor, named by its pseudo-name or another name of its file
  int descriptor = -1;       // the stream's descriptor
  dev_t dev = 0;
  ino_t ino = 0;
};
// The name as it is now: status (links followed) and resolved path.
file_id identify(const std::string& name);
// The file an open descriptor has, as a name the run writes (descriptor_of:
// "-", "stdout", "stderr", /dev/stdout, /proc/self/fd/1, /dev/fd/5, the file
// the shell sent a standard stream to): the same file as any other name of
// it. None for another name, or a descriptor that is closed.
std::optional<file_id> identify_stream(const std::string& name);
// A link's own place, as a name that does not exist yet: what replaces the
// link is found there by path. None for a name that is no link.
std::optional<file_id> link_location(const std::string& name);
// Where the file layer makes a name of the program's own anew: the link's
// own place for a link, else the resolved path.
std::string own_place(const std::string& name);
// Pseudo-names and "" are no file.
bool no_file(const std::string& name);

// One file under two names: see same_file.
bool same_id(const file_id& a, const file_id& b);

enum class role : unsigned char {
  input,
  reread_input,  // an earlier run's file under one of the program's own names
  user_output,
  own_output,
  auxiliary,
};
inline bool is_input(role r) { return r == role::input || r == role::reread_input; }

inline constexpr uint32_t kNone = UINT32_MAX;

// One claimed name. Claims of one file are chained, by inode and by path,
// from the head the index keeps for each key.
struct claim {
  file_id id;
  uint32_t next_same_inode = kNone, next_same_path = kNone;
  uint16_t what = 0;  // in the index's table of descriptions
  role kind = role::input;
  change how = change::write;  // an output: written, or removed (a clean-up)
  planned_open opening = planned_open::read_back;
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
  const claim& add(file_id id, const char* what, role kind, change how = change::write,
                   planned_open opening = planned_open::read_back) {
    const auto k = static_cast<uint32_t>(claims_.size());
    claim& c = claims_.emplace_back(claim{std::move(id), kNone, kNone, what_index(what), kind, how, opening});
    if (c.id.exists) c.next_same_inode = by_inode_.push(k, claims_);
    c.next_same_path = by_path_.push(k, claims_);
    return c;
  }
  // Calls f with each claim of the same file as id, once each, latest first.
  template <class F>
  void for_each_match(const file_id& id, F f) const {
    if (no_file(id.name) && !id.stream) return;
    if (id.exists)
      for (uint32_t k = by_inode_.find({id.dev, id.ino}, claims_); k != kNone; k = claims_[k].next_same_inode)
        if (claims_[k].id.exists) f(claims_[k]);  // one whose file is gone is found by its path below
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
  // The file of that device and inode has lost its last name (the run
  // removed or replaced it): its claims are found by their paths from now
  // on, since the system may give the inode to a file made later. The keys
  // stay as they are: the table reads them from the claims.
  void forget_inode(dev_t dev, ino_t ino) {
    for (uint32_t k = by_inode_.find({dev, ino}, claims_); k != kNone; k = claims_[k].next_same_inode)
      claims_[k].id.exists = false;
  }
  const char* what(const claim& c) const { return whats_[c.what].c_str(); }
  // A writer's set of names (claim_own_set), under its description, and
  // those of them it removes: a set claimed again is replaced.
  struct own_set {
    std::vector<std::string> names, removed;
  };
  void keep_set(std::string_view what, own_set names) {
    for (auto& [key, kept] : sets_)
      if (key == what) {
        kept = std::move(names);
        return;
      }
    sets_.emplace_back(std::string(what), std::move(names));
  }
  const own_set* set(std::string_view what) const {
    for (const auto& [key, kept] : sets_)
      if (key == what) return &kept;
    return nullptr;
  }
  void clear() { *this = claim_index{}; }
  void seal() { sealed_ = true; }
  bool sealed() const { return sealed_; }
  // The first change the file layer made before the seal: the seal refuses it.
  void note_early_change(const std::string& name, change how) {
    if (!early_change_) early_change_.emplace(name, how);
  }
  const std::optional<std::pair<std::string, change>>& early_change() const { return early_change_; }
  // The names the run's generated scripts load, each under a key of its
  // reader and place (note_checked_script_name).
  void note_script_name(std::string key) { script_names_.insert(std::move(key)); }
  bool script_name_noted(const std::string& key) const { return script_names_.count(key) != 0; }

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
  std::vector<std::pair<std::string, own_set>> sets_;  // a few, by description
  bool sealed_ = false;  // the claim step has ended: every open is checked
  std::optional<std::pair<std::string, change>> early_change_;
  std::unordered_set<std::string> script_names_;
};

}  // namespace vask::claims_detail
