// The view files (--view-mat, --view-pos, --view-align) are read while the
// options are, before the claim step: in the verbose modes their token
// listing is kept and written to "check_config.dat" once the run's names are
// claimed, as the program's own file. A view file under that name is an input
// the listing would overwrite: refused, the file kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.hpp"

#include "driver/bad_input_fixture.hpp"

namespace vask {
namespace {
using namespace bad_input;

struct listing_case {
  std::string name;
  std::string view_file;  // written with the view text
  std::vector<std::string> args;
  int status;
  std::string message;  // in standard error; for status 0: in the listing
};

TEST_F(WorkFolder, ViewFileListingIsWrittenAfterTheClaims) {
  const std::string duplex = test::read_file(test::test_data("1bna.pdb"));
  const std::string mat = "position: [0 0 0]\nx_axis: [1 0 0]\ny_axis: [0 1 0]\nz_axis: [0 0 1]\n";
  const std::string pos = "pos1: [0 0 0]\npos2: [1 0 0]\npos3: [0 1 0]\n";
  const std::string listed = "Parsing result of file 'v.txt'";
  const std::vector<listing_case> cases = {
      {"view matrix, --more=9", "v.txt", {"-i=x.pdb", "-o=r.txt", "--more=9", "--view-mat=v.txt"}, 0, listed},
      {"view position, --verbose=9", "v.txt", {"-i=x.pdb", "-o=r.txt", "--verbose=9", "--view-pos=v.txt"}, 0, listed},
      {"view alignment, --more=most", "v.txt", {"-i=x.pdb", "-o=r.txt", "--more=most", "--view-align=v.txt"}, 0,
       listed},
      {"a sub-command", "v.txt", {"analyze", "-i=x.pdb", "-o=r.txt", "--more=9", "--view-mat=v.txt"}, 0, listed},
      {"the view file under the listing's name", "check_config.dat",
       {"-i=x.pdb", "-o=r.txt", "--more=9", "--view-mat=check_config.dat"}, 1,
       "[e] the token listing 'check_config.dat' is the view frame file: refusing to overwrite it"},
      {"the view file under the listing's name, not listed", "check_config.dat",
       {"-i=x.pdb", "-o=r.txt", "--view-mat=check_config.dat"}, 0, ""},
  };
  for (const listing_case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    put("x.pdb", duplex);
    const std::string& view = c.args.back().find("view-pos") != std::string::npos ? pos : mat;
    put(c.view_file, view);
    const child_result r = run_exe(dir_, c.args);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
    EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_EQ(test::read_file((dir_ / c.view_file).string()), view) << "the view file changed";
    if (c.status != 0) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
    } else if (!c.message.empty()) {
      EXPECT_EQ(test::read_file((dir_ / "check_config.dat").string()).rfind(c.message, 0), 0u);
      EXPECT_TRUE(fs::exists(dir_ / "r.txt"));
    }
  }
}

}  // namespace
}  // namespace vask
