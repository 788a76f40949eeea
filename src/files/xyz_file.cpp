// XYZ files: see xyz_file.hpp.
#include "files/xyz_file.hpp"

#include <cstdio>

#include "files/file.hpp"

namespace vask {

void write_xyz(long n, const std::vector<xyz>& pts, const char* comment, const std::string& filename) {
  FILE* fp = output_file(filename);
  std::fprintf(fp, "%ld\n", n);
  std::fprintf(fp, "# %s\n", comment);
  // Points and their coordinates are read from index 1 (pts[1] to pts[n], each as [1] to [3]), so
  // pts must hold at least n + 1 entries.
  for (long i = 1; i <= n; ++i)
    std::fprintf(fp, " C %15.5f%15.5f%15.5f # %ld\n", pts[i][1], pts[i][2], pts[i][3], i);
  close_file(fp);
}

}  // namespace vask
