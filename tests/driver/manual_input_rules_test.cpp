// The input rules the manual states with real structures as its examples: the
// alternate locations a run keeps, and residues without a base taken as
// abasic nucleotides. A change to either changes what users read there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bad_input_fixture.hpp"
#include "test_util.hpp"

namespace vask::bad_input {
namespace {

using ManualInputRules = WorkFolder;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ManualInputRules, alternate_locations_keep_a_1_and_blank_unless_named) {
  // 3ok4 holds its nucleotides in locations A to E, 60 in each (the
  // top-level count is the one followed by the list)
  struct row {
    const char* option;
    const char* num_nts;
  } rows[] = {
      {"", "\"num_nts\":60,\"nts\":["},
      {"--altloc=B", "\"num_nts\":60,\"nts\":["},
      {"--altloc=ABCDE", "\"num_nts\":300,\"nts\":["},
      {"--altloc=abcde", "\"num_nts\":300,\"nts\":["},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.option);
    std::vector<std::string> args{"-i=" + test::test_data("3ok4.pdb"), "--json", "-o=out.json"};
    if (*r.option) args.emplace_back(r.option);
    const child_result c = run_exe(dir_, args);
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_TRUE(has(test::read_file((dir_ / "out.json").string()), r.num_nts));
  }
}

TEST_F(ManualInputRules, a_lone_phosphorus_is_an_abasic_nucleotide) {
  // 4hhb writes each phosphate ion PO4 147 as its P atom alone
  for (const char* mark : {"", "."}) {
    SCOPED_TRACE(mark);
    std::vector<std::string> args{"-i=" + test::test_data("4hhb.pdb"), "--json", "-o=out.json"};
    if (*mark) args.push_back(std::string("--abasic=") + mark);
    const child_result c = run_exe(dir_, args);
    ASSERT_EQ(c.status, 0) << c.err;
    const std::string json = test::read_file((dir_ / "out.json").string());
    const std::string code = std::string("\"nt_code\":\"") + (*mark ? mark : "?") + "\"";
    EXPECT_TRUE(has(json, "\"num_nts\":2,\"nts\":[")) << json.substr(0, 300);
    EXPECT_TRUE(has(json, "\"nt_id\":\"B.PO4/147\"")) << json.substr(0, 300);
    EXPECT_TRUE(has(json, "\"nt_id\":\"D.PO4/147\"")) << json.substr(0, 300);
    EXPECT_TRUE(has(json, code)) << json.substr(0, 300);
  }
}

}  // namespace
}  // namespace vask::bad_input
