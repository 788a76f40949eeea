// A plan's files: one file under two uses is refused, naming both; one name
// under one use (a file the plan's steps share) is one file.
#include "files/planned_file.hpp"

#include <gtest/gtest.h>

#include "support/error.hpp"

namespace vask {
namespace {

std::string refusal(const std::vector<planned_file>& files) {
  try {
    check_planned_files(files);
  } catch (const fatal_error& e) {
    return e.what();
  }
  return "";
}

TEST(PlannedFiles, one_name_for_two_uses_is_refused) {
  EXPECT_EQ(refusal({{"image", "a.png"}, {"session", "a.pse"}, {"messages", "msg"}, {"messages", "msg"}}), "");
  // found however far apart, also where a script only names it
  EXPECT_EQ(refusal({{"image of the main view", "left.png"}, {"block file", "left.r3d"}, {"messages", "msg"},
                     {"image of the left view", "left.png", false}}),
            "[e] the image of the main view and the image of the left view are both named 'left.png': one would "
            "be lost\n");
  // one file under two names too: a name a script only tells its reader to
  // write is claimed by no one, so the claim step would not see it
  EXPECT_EQ(refusal({{"output file", "a.pse", false}, {"PyMOL session", "./a.pse", false}}),
            "[e] the output file and the PyMOL session are both named './a.pse': one would be lost\n");
}

}  // namespace
}  // namespace vask
