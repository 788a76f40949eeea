// The structures of a list run (--ilist, search --target-list) once they are
// read and claimed: logged and written out, numbered, for the user.
#pragma once

#include <string>
#include <vector>

namespace vask {

// Logs the count of names[1..] that list_file named and writes them, one a
// line, to "PDB-lists.txt" (a file runs of every prefix share, replaced
// whole); none is fatal. Returns the count.
long keep_coord_lists(const std::string& list_file, const std::vector<std::string>& names);

}  // namespace vask
