/*
 * Checks the exact text write_xyz produces for a count of 2: the count, the comment after '# ',
 * then one carbon line per point, numbered from 1.
 */
#include "files/xyz_file.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace vask;

TEST(xyz_file, CountCommentAndOneCarbonLinePerPoint) {
  // The default point at index 0 is not written. Output starts at pts[1], so {0,1,2,3} becomes
  // line '# 1' with coordinates 1, 2 and 3.
  const std::vector<xyz> pts{{}, {0, 1, 2, 3}, {0, -4.5, 0, 1e3}};
  const test::scratch_cwd scratch("vask-xyz");
  const char* name = "points.xyz";
  write_xyz(2, pts, "two points", name);
  EXPECT_EQ(test::read_file(name),
            "2\n"
            "# two points\n"
            " C         1.00000        2.00000        3.00000 # 1\n"
            " C        -4.50000        0.00000     1000.00000 # 2\n");
}
