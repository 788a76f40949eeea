// The structures of a list run: see listed_files.hpp.
#include "driver/listed_files.hpp"

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "support/error.hpp"
#include "support/log.hpp"

namespace vask {

long keep_coord_lists(const std::string& list_file, const std::vector<std::string>& names) {
  runlog_msg("[i] process a list of target structures: '%s'\n", list_file.c_str());
  const long count = static_cast<long>(names.size()) - 1;
  if (count <= 0) fatal("[e] no valid coordinate files listed in '%s'\n", list_file.c_str());
  runlog_msg("    %ld valid coordinate files\n", count);
  // parallel list runs of other prefixes write it too
  std::string listed;
  for (long i = 1; i <= count; ++i) listed += names[static_cast<size_t>(i)] + "\n";
  replace_shared_file(own_fixed_name("PDB-lists.txt"), listed);
  return count;
}

}  // namespace vask
