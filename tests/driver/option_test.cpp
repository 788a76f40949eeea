/*
 * Tests the global state of a run. start_run fills Gvars and Gconsts with their defaults and takes
 * the program name and help file from the path it is given. A later start_run call undoes changes
 * made through mutable_gvars. clean_globals writes the summed warning counters and the time used
 * to the log. derive_chains_to_run turns a --chain option into a chain_selection record. The
 * fixture calls start_run before each test, so every case starts from the defaults.
 */
#include "driver/option.hpp"
#include "files/run_start.hpp"
#include "structure/chain.hpp"
#include "support/settings.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

namespace vask {
namespace {

class SetGlobals : public ::testing::Test {
 protected:
  void SetUp() override { start_run("belqo-vask"); }
};

TEST_F(SetGlobals, defaults_of_a_plain_run) {
  EXPECT_EQ(Gvars.prefix, "vask");
  EXPECT_EQ(Gvars.json, 0);
  EXPECT_EQ(Gvars.json_fmt, "%.3f");
  EXPECT_EQ(Gvars.cleanup, -1);
  EXPECT_EQ(Gvars.altlocs, "A1 ");
  EXPECT_TRUE(Gvars.chains.all);
  EXPECT_DOUBLE_EQ(Gvars.hbond_dist, 4.0);
  EXPECT_EQ(Gvars.bfactor, DBL_MAX);
  EXPECT_EQ(Gvars.opening, -DBL_MAX);
  // Only the sum of the three entries is checked, not each one.
  EXPECT_EQ(Gvars.loop[4] + Gvars.loop[5] + Gvars.loop[6], 3);
  EXPECT_EQ(Gvars.g4[0], 1);
  EXPECT_DOUBLE_EQ(Gvars.block_colors[COLOR_SIDECHAIN][0], 0.5);
  EXPECT_DOUBLE_EQ(Gvars.block_colors[COLOR_FRAME][2], -1.0);
  EXPECT_DOUBLE_EQ(Gvars.view_rot.y_axis[2], 1.0);
  EXPECT_EQ(Gconsts.puckers[5], "C2'-endo");
  EXPECT_EQ(Gconsts.aa_letters[Gconsts.num_aa], 'G');
  EXPECT_EQ(Gconsts.bb_atoms[12], " C1'");
}

TEST_F(SetGlobals, program_name_and_help_file_from_path) {
  // The expected name is the path's file name, lower-cased and without its extension. program_path
  // keeps the path exactly as given.
  start_run("/usr/local/bin/Belqo-VASK.exe");
  EXPECT_EQ(Gvars.program_name, "belqo-vask");
  EXPECT_EQ(Gvars.help_file, "belqo-vask.txt");
  EXPECT_EQ(Gvars.program_path, "/usr/local/bin/Belqo-VASK.exe");
}

TEST_F(SetGlobals, a_later_call_resets_what_options_changed) {
  mutable_gvars().prefix = "abc";
  mutable_gvars().chains.all = false;
  mutable_gvars().subcommand.fiber = 1;
  start_run("belqo-vask");
  EXPECT_EQ(Gvars.prefix, "vask");
  EXPECT_TRUE(Gvars.chains.all);
  EXPECT_EQ(Gvars.subcommand.fiber, 0);
}

TEST_F(SetGlobals, exit_handler_writes_counters_and_time_used) {
  test::log_capture cap(true);
  warning_counts first, second;
  first.arg_swap = 3;
  second.arg_swap = 4;
  const warning_counts part = {.arg_swap = 2};
  tally_warnings(first);
  tally_warnings(second, part);  // 2 of the second structure's were added before
  clean_globals();
  // 3 from the first structure plus 4 - 2 from the second gives the 5 expected.
  EXPECT_NE(cap.prg_text().find("COUNT_ARG_SWAP 5 times\n"), std::string::npos);
  EXPECT_NE(cap.prg_text().find("<baselist.dat> 0 times\n\nCOUNT_BOND"), std::string::npos);
  // The time line goes to the plain log, while the counters go to prg_text. This short test's run
  // time shows as all zeros.
  EXPECT_EQ(cap.text(), "\nTime used: 00:00:00:00\n");
  // the totals of one run do not carry over into the next
  clean_globals();
  // rfind finds the second report, written after the first clean_globals. It must show zero,
  // because the totals were reset.
  EXPECT_NE(cap.prg_text().rfind("COUNT_ARG_SWAP 0 times\n"), std::string::npos);
}

TEST(DeriveChainsToRun, selection_is_a_record_not_a_packed_count) {
  test::log_capture cap;
  chain_selection sel;
  // Commas, semicolons and bars all separate ids. Each kept id is padded with spaces to four
  // characters, and an id longer than four is skipped with an [i] note.
  derive_chains_to_run("--chain=A,B;toolong|c", sel);
  EXPECT_FALSE(sel.all);
  ASSERT_EQ(sel.ids.size(), 3u);
  EXPECT_EQ(sel.ids[0], "A   ");
  EXPECT_EQ(sel.ids[2], "c   ");
  EXPECT_NE(cap.text().find("[i] skipping invalid chain: 'toolong' (> 4 chars)\n"),
            std::string::npos);
  // selects pads the id it is given, so "A" and "A   " both match. The match is case-sensitive, so
  // "C" does not select the stored "c".
  EXPECT_TRUE(sel.selects("A"));
  EXPECT_TRUE(sel.selects("c   "));
  EXPECT_FALSE(sel.selects("C"));

  // 42 chains: a count equal to the code of '*' must not select every chain
  std::string many = "--chain=";
  for (int i = 0; i < 42; ++i) {
    many += 'C';
    many += std::to_string(i);
    many += ',';
  }
  // The same selection is reused. The earlier three ids do not remain, as the count of exactly 42
  // shows.
  derive_chains_to_run(many, sel);
  EXPECT_FALSE(sel.all);
  EXPECT_EQ(sel.ids.size(), 42u);
  EXPECT_TRUE(sel.selects("C41"));
  EXPECT_FALSE(sel.selects("Z"));

  derive_chains_to_run("--chain=,,;", sel);  // no valid id: every chain
  EXPECT_TRUE(sel.all);
}

}  // namespace
}  // namespace vask
