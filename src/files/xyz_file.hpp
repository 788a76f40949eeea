// Points written as an XYZ file.
#pragma once

#include <string>
#include <vector>

#include "support/vector3.hpp"

namespace vask {

// An XYZ file of n carbon atoms: count, "# comment", one line per point.
void write_xyz(long n, const std::vector<xyz>& pts, const char* comment, const std::string& filename);

}  // namespace vask
