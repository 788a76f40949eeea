// Plans of files: see planned_file.hpp.
#include "support/planned_file.hpp"

#include <map>

#include "support/error.hpp"

namespace vask {

void check_planned_files(const std::vector<planned_file>& files) {
  std::map<std::string, const planned_file*> seen;
  for (const planned_file& f : files) {
    // emplace keeps the first entry for a name. Two "log file" entries both named "a.txt" pass,
    // while a "log file" and a "report" both named "a.txt" end the run.
    const auto [at, added] = seen.emplace(f.name, &f);
    if (!added && at->second->what != f.what)
      fatal("[e] the %s and the %s are both named '%s': one would be lost\n", at->second->what.c_str(), f.what.c_str(),
            f.name.c_str());
  }
}

}  // namespace vask
