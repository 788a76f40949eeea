// Frame files: see frame_file.hpp.
#include "support/frame_file.hpp"

#include <cstdio>
#include <utility>

#include "support/file.hpp"
#include "support/own_names.hpp"
#include "support/ref_frame.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

// Each row prints components 1 to 3 of the vector, because xyz is indexed from 1 and slot 0 is not
// written; "%+" always prints a sign, so 1.5 appears as "+1.500000".
void write_frame_file(const frame& f, const std::string& name) {
  FILE* fp = create_file(name);
  const std::pair<const char*, const xyz*> rows[] = {
      {"position", &f.org}, {"x_axis", &f.x_axis}, {"y_axis", &f.y_axis}, {"z_axis", &f.z_axis}};
  for (const auto& [label, v] : rows) std::fprintf(fp, "%s: [%+.6f %+.6f %+.6f]\n", label, (*v)[1], (*v)[2], (*v)[3]);
  close_file(fp);
}

std::string frame_file0_name() {
  // An empty trx_file setting gives prefixed_name("rotmat.txt"); any other value is used unchanged
  // as the file name.
  return Gvars.trx_file.empty() ? prefixed_name("rotmat.txt") : Gvars.trx_file;
}

void write_frame_file0(const frame& f) { write_frame_file(f, frame_file0_name()); }

void combine_frames(const frame& f1, const frame& f2, frame& out) {
  // R1 v: v expressed in frame 1's axes, taken back to the global frame
  auto through_f1 = [&](const xyz& v) {
    xyz r{};
    for (size_t k = 1; k <= 3; ++k) r[k] = v[1] * f1.x_axis[k] + v[2] * f1.y_axis[k] + v[3] * f1.z_axis[k];
    return r;
  };
  // All four results are built in locals and stored into out only at the end, so out may be the
  // same object as f1 or f2. Example: f1 at (1,0,0) with unit axes and f2's origin (0,2,0) give an
  // origin of (1,2,0).
  const xyz moved = through_f1(f2.org);
  xyz org{};
  for (size_t k = 1; k <= 3; ++k) org[k] = f1.org[k] + moved[k];
  const xyz x = through_f1(f2.x_axis), y = through_f1(f2.y_axis), z = through_f1(f2.z_axis);
  out.org = org;
  out.x_axis = x;
  out.y_axis = y;
  out.z_axis = z;
}

}  // namespace vask
