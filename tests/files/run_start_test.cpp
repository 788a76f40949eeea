// A run's start forgets what an earlier run in this process made, claimed and
// read: a run lists only the files it makes, and checks a data file's entries
// on its own first read.
#include "files/run_start.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "support/settings.hpp"
#include "test_util.hpp"

namespace vask {

TEST(start_run, ForgetsTheFilesClaimsAndDataReadsOfAnEarlierRun) {
  const test::scratch_cwd cwd("vask-run-start");
  start_run("belqo-vask");
  std::fclose(std::fopen("baselist.dat", "w"));
  std::fclose(std::fopen("in.pdb", "w"));
  get_sysfile("config", "baselist.dat");
  claim_input("input file", "in.pdb");
  close_file(create_file("made.txt"));
  EXPECT_TRUE(made_by_this_run("made.txt"));
  EXPECT_EQ(data_file_reads("baselist.dat"), 1);

  start_run("/opt/bin/Belqo-Vask");
  EXPECT_FALSE(made_by_this_run("made.txt"));
  EXPECT_FALSE(written_this_run("made.txt"));
  EXPECT_EQ(data_file_reads("baselist.dat"), 0);
  close_file(create_file("in.pdb"));  // no longer an input: the claim went with the run
  EXPECT_TRUE(made_by_this_run("in.pdb"));
  EXPECT_EQ(Gvars.program_name, "belqo-vask");  // the settings start anew too
  start_run("belqo-vask");
}

}  // namespace vask
