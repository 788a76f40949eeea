// Bad input: the program started with standard output closed. The first
// file it opens for writing would take the descriptor's number: the report
// meant for standard output went into the run log, with status 0.
#include "bad_input_fixture.hpp"

namespace vask::bad_input {
namespace {

bool holds(const fs::path& file, const std::string& part) {
  return fs::exists(file) && test::read_file(file.string()).find(part) != std::string::npos;
}

TEST_F(WorkFolder, a_closed_standard_output_is_never_taken_by_the_run_log) {
  put("x.pdb", test::read_file(test::test_data("1bna.pdb")));
  // the run log in a file opened before the report: the report for a
  // closed standard output is refused, never written into the log
  const child_result r = run_exe(dir_, {"-i=x.pdb", "--run-log=run.log"}, {.closed_fd = STDOUT_FILENO});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(holds(dir_ / "run.log", "List of 12 base pairs")) << "the report went into the run log";
  EXPECT_TRUE(holds(dir_ / "run.log", "[e] cannot write standard output")) << test::read_file((dir_ / "run.log").string());
}

}  // namespace
}  // namespace vask::bad_input
