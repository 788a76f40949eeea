// Frame files: see frame_file.hpp.
#include "files/frame_file.hpp"

#include <cstdio>
#include <utility>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "support/ref_frame.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

// Each row prints components 1 to 3 of its vector with a sign and six decimals, so every line has
// the same width, e.g. "x_axis: [+1.000000 -0.500000 +0.000000]".
void write_frame_file(const frame& f, const std::string& name) {
  FILE* fp = create_file(name);
  const std::pair<const char*, const xyz*> rows[] = {
      {"position", &f.org}, {"x_axis", &f.x_axis}, {"y_axis", &f.y_axis}, {"z_axis", &f.z_axis}};
  for (const auto& [label, v] : rows) std::fprintf(fp, "%s: [%+.6f %+.6f %+.6f]\n", label, (*v)[1], (*v)[2], (*v)[3]);
  close_file(fp);
}

std::string frame_file0_name() {
  // An empty trx_file setting falls back to the prefixed "rotmat.txt" name; a set one is used as
  // it is.
  return Gvars.trx_file.empty() ? prefixed_name("rotmat.txt") : Gvars.trx_file;
}

void write_frame_file0(const frame& f) { write_frame_file(f, frame_file0_name()); }

}  // namespace vask
