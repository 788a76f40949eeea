// Reference frames written to text files.
#pragma once

#include <string>

#include "support/ref_frame.hpp"

namespace vask {

// Frame files: four lines "position", "x_axis", "y_axis", "z_axis".
void write_frame_file(const frame& f, const std::string& name);
// The same into the transformation-matrix file setting, or PREFIX-rotmat.txt.
void write_frame_file0(const frame& f);
std::string frame_file0_name();  // the name write_frame_file0 writes

}  // namespace vask
