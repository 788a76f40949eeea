// Bad input: the program started with standard streams closed. The first
// file it opens would take the lowest closed descriptor's number: the report
// meant for standard output went into the run log, or the run log into the
// report, with status 0.
#include "bad_input_fixture.hpp"

namespace vask::bad_input {
namespace {

bool holds(const fs::path& file, const std::string& part) {
  return fs::exists(file) && test::read_file(file.string()).find(part) != std::string::npos;
}

TEST_F(WorkFolder, a_closed_standard_output_is_never_taken_by_the_run_log) {
  put("x.pdb", test::read_file(test::test_data("1bna.pdb")));
  // the run log in a file: the report for a closed standard output is
  // refused in the claim step, before the log opens, never written into it
  const child_result r = run_exe(dir_, {"-i=x.pdb", "--run-log=run.log"}, {.closed_fds = {STDOUT_FILENO}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(holds(dir_ / "run.log", "List of 12 base pairs")) << "the report went into the run log";
  EXPECT_FALSE(fs::exists(dir_ / "run.log")) << "opened before the refusal";
  EXPECT_NE(r.err.find("[e] cannot write standard output"), std::string::npos) << r.err;
}

// Standard error closed and one descriptor below it too: the lock takes the
// lower one, and the report, the first file opened for writing, would take
// descriptor 2, the run log's lines landing in the middle of it (the run
// ending with status 0). The descriptors a run starts without are taken
// before anything opens, so every file of the run keeps to its own text.
TEST_F(WorkFolder, a_report_never_takes_the_place_of_a_closed_standard_error) {
  put("x.pdb", test::read_file(test::test_data("1bna.pdb")));
  const std::vector<int> closed[] = {{STDIN_FILENO, STDERR_FILENO}, {STDOUT_FILENO, STDERR_FILENO}};
  for (const std::vector<int>& fds : closed) {
    SCOPED_TRACE(testing::PrintToString(fds));
    fs::remove(dir_ / "out.txt");
    const child_result r = run_exe(dir_, {"-i=x.pdb", "-o=out.txt"}, {.closed_fds = fds});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(holds(dir_ / "out.txt", "List of 12 base pairs"));
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_FALSE(holds(entry.path(), "    total number of ")) << "the run log went into " << entry.path();
  }
}

}  // namespace
}  // namespace vask::bad_input
