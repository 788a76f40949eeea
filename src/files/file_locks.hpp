// Folder locks: one run of a prefix at a time in a folder.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vask {

// A folder lock on a file of its own: the descriptor of the locked file, or
// -1 when another process holds it. The lock file is removed on release,
// under the lock, and a lock taken on a file that was removed meanwhile is
// taken again on the new one, so two holders never overlap and nothing stays
// behind.
// A child run of the program (run_program) started under the lock shares it:
// LOCK_OF_PARENT is returned, and release leaves it to the parent. A file
// with contents under the name is refused ("[e] ..."): a lock file is empty.
// The lock is taken on a descriptor opened for reading only, so an empty
// lock another user's run left behind locks as well (it stays when it cannot
// be removed); one that cannot be read at all is named with its owner.
// In a folder this process cannot write, no lock is taken (LOCK_NOT_NEEDED):
// the run can change nothing there, and what it would write fails on its own.
// A shared lock is for a moment's work that several runs may do at once
// (removing the same names) but none while an exclusive holder works: an
// exclusive taker waits up to a second for shared holders to let go, and is
// refused at once by another exclusive holder.
inline constexpr int LOCK_OF_PARENT = -2;
inline constexpr int LOCK_NOT_NEEDED = -3;
enum class lock_kind { exclusive, shared };
int acquire_lock_file(const std::string& name, lock_kind kind = lock_kind::exclusive);
void release_lock_file(const std::string& name, int fd);
// True when this process (or the parent run it inherited it from) holds the
// lock on the file under the name.
bool holds_lock_file(const std::string& name);
// Opens the file under the name with flags, making it when it is missing:
// an existing file is opened without O_CREAT, a missing one made with
// O_CREAT|O_EXCL (mode 0666 less the mask), again as often as other
// processes make or remove it in between. Under fs.protected_regular the
// system refuses an O_CREAT open of another user's file in a sticky shared
// folder (/tmp), even to root: such a file, a stale lock, opens this way.
// -1 with errno when it cannot be opened.
int open_or_create(const std::string& name, int flags);
// For tests, which cannot change fs.protected_regular (a setting of the whole
// machine): while an observer is set, it is told the name and the flags of
// every open(2) open_or_create makes. An empty one stops it.
using open_observer = std::function<void(const std::string& name, int flags)>;
void observe_opens(open_observer observer);
// Whether this process may make and remove files in the folder.
bool folder_writable(const std::string& folder);
// The descriptors of the locks this run holds, for its child runs.
std::vector<int> held_lock_descriptors();

}  // namespace vask
