/*
 * Checks that write_frame_file0 writes a frame's position and axes to vask-rotmat.txt, signed to
 * six decimals, and that setting trx_file renames that output. The settings are reset around the
 * test because the file name is read from them.
 */
#include "files/frame_file.hpp"
#include "support/settings.hpp"
#include "support/vector3.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vask {

TEST(frame_files, WriteFrameFiles) {
  const test::scratch_cwd cwd("vask-util");
  mutable_gvars() = gvars_rec{};
  frame f;
  set_xyz(f.org, 1, 1, 0);
  set_xyz(f.x_axis, 0, 1, 0);
  set_xyz(f.y_axis, -1, 0, 0);
  write_frame_file0(f);
  EXPECT_EQ(test::read_file("vask-rotmat.txt"),
            "position: [+1.000000 +1.000000 +0.000000]\nx_axis: [+0.000000 +1.000000 +0.000000]\n"
            "y_axis: [-1.000000 +0.000000 +0.000000]\nz_axis: [+0.000000 +0.000000 +1.000000]\n");
  // A non-empty trx_file replaces the default name, so the second write lands in my.txt.
  mutable_gvars().trx_file = "my.txt";
  EXPECT_EQ(frame_file0_name(), "my.txt");
  write_frame_file0(f);
  EXPECT_TRUE(std::filesystem::exists("my.txt"));
  mutable_gvars() = gvars_rec{};
}

}  // namespace vask
