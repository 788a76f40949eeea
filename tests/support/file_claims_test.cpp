#include "support/file_claims.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/file.hpp"
#include "test_util.hpp"

namespace vask {

namespace {
namespace fs = std::filesystem;

class claims_dir : public ::testing::Test {
 protected:
  void SetUp() override { forget_claims(); }
  void TearDown() override { forget_claims(); }
  static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
  test::scratch_cwd scratch_{"vask-claims"};
};

constexpr const char* kAuxiliary =
    " has the name of an auxiliary file this run writes or removes: rename it or choose another --prefix\n";
}  // namespace

// The program's own names refuse every name of the user's that is the same
// file, whichever is claimed first, by any spelling or link.
TEST_F(claims_dir, AuxiliaryNamesRefuseTheUsersNames) {
  write("vask-pairs.pdb", "ATOM\n");
  ::link("vask-pairs.pdb", "hard.pdb");
  fs::create_symlink("vask-torsions.txt", "dangling.txt");
  struct row {
    bool input;
    const char *what, *name;
  };
  const row rows[] = {
      {true, "input file", "vask-pairs.pdb"},    {true, "listed file", "./vask-pairs.pdb"},
      {true, "input file", "hard.pdb"},          {false, "run log", "vask-torsions.txt"},
      {false, "output file", "dangling.txt"},    {false, "report file", "sub/../vask-torsions.txt"},
  };
  fs::create_directory("sub");
  const std::vector<std::string> own = {"vask-pairs.pdb", "vask-torsions.txt", "vask-lock"};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto claim_users = [&] { r.input ? claim_input(r.what, r.name) : claim_output(r.what, r.name); };
    const std::string said = std::string("[e] the ") + r.what + " '" + r.name + "'" + kAuxiliary;
    forget_claims();
    claim_users();
    EXPECT_EQ(test::fatal_message([&] { claim_auxiliary_names(own); }), said);
    forget_claims();
    claim_auxiliary_names(own);
    EXPECT_EQ(test::fatal_message(claim_users), said);
  }
  forget_claims();
  claim_auxiliary_names(own);
  claim_input("input file", "other.pdb");  // no auxiliary name: taken
  claim_output("output file", "out.txt");
  claim_auxiliary_names(own);  // again: nothing new
  EXPECT_FALSE(fs::exists("vask-torsions.txt")) << "nothing is made through the link";
}

// A file an earlier run wrote under the program's own name, given back as
// an input to read: that name's claim gives way, and the file stays an
// input (never written or removed); only the one claimed so may.
TEST_F(claims_dir, AReadBackInputTakesItsAuxiliaryName) {
  write("vask-pairs.txt", "1 2\n");
  claim_reread_input("pair-list input", "./vask-pairs.txt");
  claim_auxiliary_names({"vask-pairs.txt", "vask-torsions.txt"});
  EXPECT_EQ(claimed_input("vask-pairs.txt"), "pair-list input");
  EXPECT_FALSE(claimed_output("vask-pairs.txt"));
  EXPECT_TRUE(claimed_output("vask-torsions.txt"));
  EXPECT_EQ(claimed_input("vask-torsions.txt"), "");
  EXPECT_EQ(test::fatal_message([] { remove_file("vask-pairs.txt"); }),
            "[e] 'vask-pairs.txt' is the pair-list input of this run: refusing to remove it\n");
  EXPECT_EQ(test::fatal_message([] { claim_output("output file", "vask-pairs.txt"); }),
            "[e] the output file 'vask-pairs.txt' is the pair-list input: refusing to overwrite it\n");
  forget_claims();
  claim_input("G4 list", "vask-pairs.txt");  // read, but not one the program wrote
  EXPECT_EQ(test::fatal_message([] { claim_auxiliary_names({"vask-pairs.txt"}); }),
            std::string("[e] the G4 list 'vask-pairs.txt'") + kAuxiliary);
  EXPECT_EQ(test::read_file("vask-pairs.txt"), "1 2\n");
}

// An output the user named is opened as named (a link the user made is
// followed), one the program names is made anew; a second claim of the same
// name as the same kind is no clash.
TEST_F(claims_dir, OutputFileOpensAsClaimed) {
  write("target.txt", "old\n");
  fs::create_symlink("target.txt", "mine.txt");
  write("other.txt", "old\n");
  fs::create_symlink("other.txt", "own.txt");
  claim_output("output file", "mine.txt");
  claim_output("output file", "mine.txt");
  claim_own_output("transformation-matrix file", "own.txt");
  EXPECT_EQ(test::fatal_message([] { claim_output("run log", "target.txt"); }),
            "[e] the output file and the run log are the same file 'target.txt'\n");
  close_file(output_file("mine.txt"));
  EXPECT_EQ(test::read_file("target.txt"), "") << "written through the user's link";
  close_file(output_file("own.txt"));
  EXPECT_FALSE(fs::is_symlink("own.txt")) << "the program's own name is made anew";
  EXPECT_EQ(test::read_file("other.txt"), "old\n");
}

}  // namespace vask
