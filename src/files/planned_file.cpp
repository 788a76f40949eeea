// Plans of files: see planned_file.hpp.
#include "files/planned_file.hpp"

#include "files/file_claims.hpp"
#include "support/error.hpp"

namespace vask {

void check_planned_files(const std::vector<planned_file>& files) {
  // by the file as well as the name: "./x.pse" is "x.pse"
  for (size_t i = 0; i < files.size(); ++i) {
    const planned_file& a = files[i];
    for (size_t j = i + 1; j < files.size(); ++j) {
      const planned_file& b = files[j];
      if (a.what != b.what && (a.name == b.name || same_file(a.name, b.name)))
        fatal("[e] the %s and the %s are both named '%s': one would be lost\n", a.what.c_str(), b.what.c_str(),
              b.name.c_str());
    }
  }
}

}  // namespace vask
