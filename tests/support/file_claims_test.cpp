#include "support/file_claims.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/file.hpp"
#include "support/file_locks.hpp"
#include "support/idle_input.hpp"
#include "test_util.hpp"

namespace vask {

namespace {
namespace fs = std::filesystem;

class claims_dir : public ::testing::Test {
 protected:
  void SetUp() override { forget_made_files(); }  // the claims too
  void TearDown() override { forget_made_files(); }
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
    EXPECT_EQ(test::fatal_message([&] { claim_auxiliary_names(own, true); }), said);
    forget_claims();
    claim_auxiliary_names(own, true);
    EXPECT_EQ(test::fatal_message(claim_users), said);
  }
  forget_claims();
  claim_auxiliary_names(own, true);
  claim_input("input file", "other.pdb");  // no auxiliary name: taken
  claim_output("output file", "out.txt");
  claim_auxiliary_names(own, true);  // again: nothing new
  EXPECT_FALSE(fs::exists("vask-torsions.txt")) << "nothing is made through the link";
}

// A file an earlier run wrote under the program's own name, given back as
// an input to read: that name's claim gives way, and the file stays an
// input (never written or removed); only the one claimed so may.
TEST_F(claims_dir, AReadBackInputTakesItsAuxiliaryName) {
  write("vask-pairs.txt", "1 2\n");
  claim_reread_input("pair-list input", "./vask-pairs.txt");
  claim_auxiliary_names({"vask-pairs.txt", "vask-torsions.txt"}, true);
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
  EXPECT_EQ(test::fatal_message([] { claim_auxiliary_names({"vask-pairs.txt"}, true); }),
            std::string("[e] the G4 list 'vask-pairs.txt'") + kAuxiliary);
  EXPECT_EQ(test::read_file("vask-pairs.txt"), "1 2\n");
}

// A name the run removes (a clean-up) that is also an input is refused,
// whichever is claimed first, with the word for what would happen to it.
TEST_F(claims_dir, ARemovalIsRefusedAsARemoval) {
  write("GC-arg.pdb", "x\n");
  const std::string said = "[e] the fixed-name file 'GC-arg.pdb' is the input file: refusing to remove it\n";
  claim_input("input file", "GC-arg.pdb");
  EXPECT_EQ(test::fatal_message([] { claim_own_removal("fixed-name file", "GC-arg.pdb"); }), said);
  forget_claims();
  claim_own_removal("fixed-name file", "GC-arg.pdb");
  EXPECT_EQ(test::fatal_message([] { claim_input("input file", "./GC-arg.pdb"); }), said);
  EXPECT_EQ(test::read_file("GC-arg.pdb"), "x\n");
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

// Outputs opened as named may share a character device (a run silenced with
// /dev/null); a name the program makes anew may not, nor may a FIFO or a
// regular file take two outputs.
TEST_F(claims_dir, OutputsShareOnlyACharacterDevice) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  struct row {
    const char* name;
    bool own;  // the second claim is the program's own name
    const char* said;
  };
  const row rows[] = {
      {"/dev/null", false, ""},
      {"/dev/null", true, "[e] the output file and the own file are the same file '/dev/null'\n"},
      {"fifo", false, "[e] the output file and the run log are the same file 'fifo'\n"},
      {"out.txt", false, "[e] the output file and the run log are the same file 'out.txt'\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + (r.own ? " own" : ""));
    forget_claims();
    claim_output("output file", r.name);
    const std::string said = test::fatal_message([&] {
      r.own ? claim_own_output("own file", r.name) : claim_output("run log", r.name);
      claim_output("program log", r.name);
    });
    EXPECT_EQ(said, *r.said != '\0' ? r.said : "<no fatal>");
  }
}

// Once the claim step has ended the file layer opens only what was claimed
// for it, by any of its names, and takes no more claims; the start of a new
// run (the claims forgotten) ends the check.
TEST_F(claims_dir, SealedClaimsRefuseEveryUnclaimedOpen) {
  write("in.pdb", "ATOM\n");
  write("stray.txt", "x\n");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);  // read past the regular open by the idle reader
  claim_input("input file", "in.pdb");
  claim_output("output file", "out.txt");
  claim_own_output("fixed-name file", "own.txt");
  claim_own_output("lock file", "own-lock");
  seal_claims();
  close_file(open_file("./in.pdb", "r"));
  close_file(open_output("out.txt"));
  close_file(open_file("out.txt", "r"));  // an output read back
  close_file(create_file("own.txt"));
  append_whole("./own.txt", "more\n");
  release_lock_file("own-lock", acquire_lock_file("own-lock"));
  const std::string writing = " is opened for writing without having been claimed\n";
  struct row {
    const char* name;
    std::function<void()> open;
    std::string said;
  };
  const row rows[] = {
      {"stray.txt", [] { open_file("stray.txt", "r"); },
       "[e] internal error: 'stray.txt' is opened for reading without having been claimed\n"},
      {"new.txt", [] { open_output("new.txt"); }, "[e] internal error: 'new.txt'" + writing},
      {"made.txt", [] { create_file("made.txt"); }, "[e] internal error: 'made.txt'" + writing},
      {"added.txt", [] { append_file("added.txt"); }, "[e] internal error: 'added.txt'" + writing},
      {"shared.sql", [] { append_whole("shared.sql", "x;\n"); }, "[e] internal error: 'shared.sql'" + writing},
      {"list.txt", [] { replace_shared_file("list.txt", "a\n"); }, "[e] internal error: 'list.txt'" + writing},
      {"other-lock", [] { acquire_lock_file("other-lock"); }, "[e] internal error: 'other-lock'" + writing},
      {"fifo", [] { idle_input in("fifo", 10); },
       "[e] internal error: 'fifo' is opened for reading without having been claimed\n"},
      {"in.pdb", [] { open_file("in.pdb", "a"); },
       "[e] 'in.pdb' is the input file of this run: refusing to overwrite it\n"},
      {"late.txt", [] { claim_output("output file", "late.txt"); },
       "[e] internal error: 'late.txt' is claimed after the claim step ended\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(test::fatal_message(r.open), r.said);
    if (std::string(r.name) != "stray.txt" && std::string(r.name) != "in.pdb" && std::string(r.name) != "fifo") {
      EXPECT_FALSE(fs::exists(r.name));
    }
  }
  // a removal or a rename changes what is under a name, as a write does
  EXPECT_EQ(test::fatal_message([] { remove_file("stray.txt"); }), "[e] internal error: 'stray.txt'" + writing);
  EXPECT_EQ(test::fatal_message([] { rename_file("stray.txt", "out.txt"); }),
            "[e] internal error: 'stray.txt'" + writing);
  EXPECT_EQ(test::fatal_message([] { rename_file("own.txt", "moved.txt"); }),
            "[e] internal error: 'moved.txt'" + writing);
  EXPECT_EQ(test::fatal_message([] { remove_shared_file("stray.txt"); }),
            "[e] internal error: 'stray.txt'" + writing);
  EXPECT_FALSE(fs::exists("moved.txt"));
  EXPECT_EQ(test::read_file("stray.txt"), "x\n");
  forget_claims();
  close_file(open_output("new.txt"));
  EXPECT_TRUE(fs::exists("new.txt"));
}

// A claimed name stays claimed when the file under it is made anew (the run
// replacing its own file, or a child run writing it): the new file has
// another inode, and a link under the name is replaced, not followed; so
// two own names linked to one file are two names, each claimed where it
// is, whichever goes first. The old ones are kept linked, so that no inode
// is reused.
TEST_F(claims_dir, AClaimedNameMadeAnewStaysClaimed) {
  write("own.txt", "earlier run\n");
  write("out.txt", "earlier run\n");
  write("target.txt", "the user's\n");
  fs::create_symlink("target.txt", "linked.txt");
  fs::create_symlink("target.txt", "aux.txt");
  claim_own_output("fixed-name file", "own.txt");
  claim_output("output file", "out.txt");
  claim_own_output("fixed-name file", "linked.txt");
  claim_auxiliary_names({"aux.txt"}, true);
  seal_claims();
  remove_file("linked.txt");
  for (int k = 0; k < 2; ++k) close_file(create_file("aux.txt"));
  for (int k = 0; k < 2; ++k) close_file(create_file("linked.txt"));
  EXPECT_FALSE(fs::is_symlink("linked.txt"));
  EXPECT_FALSE(fs::is_symlink("aux.txt"));
  EXPECT_EQ(test::read_file("target.txt"), "the user's\n");
  ::link("own.txt", "old-own.txt");
  close_file(create_file("own.txt"));
  close_file(create_file("own.txt"));
  ::link("out.txt", "old-out.txt");
  fs::remove("out.txt");
  write("out.txt", "a child's\n");
  close_file(open_file("out.txt", "r"));
  close_file(open_output("out.txt"));
  EXPECT_EQ(test::read_file("old-own.txt"), "earlier run\n");
  EXPECT_EQ(test::read_file("own.txt"), "");
  EXPECT_EQ(test::read_file("out.txt"), "");
}

// A file opened for writing, added to, removed, renamed or locked before the
// claim step ended (a log opened before the claims that guard it) is the
// fault itself, found when the step ends, whether or not the file was there
// before.
TEST_F(claims_dir, AWriteBeforeTheSealIsRefusedAtTheSeal) {
  struct row {
    const char* name;
    std::function<void()> change;
    const char* done;
  };
  const row rows[] = {
      {"log.txt", [] { close_file(open_output("log.txt")); }, "opened"},
      {"kept.txt", [] { close_file(append_file("kept.txt")); }, "opened"},
      {"kept.txt", [] { close_file(append_output("kept.txt")); }, "opened"},
      {"kept.txt", [] { append_whole("kept.txt", "more\n"); }, "opened"},
      {"kept.txt", [] { remove_file("kept.txt"); }, "removed"},
      {"kept.txt", [] { remove_shared_file("kept.txt"); }, "removed"},
      {"kept.txt", [] { rename_file("kept.txt", "moved.txt"); }, "renamed"},
      {"own-lock", [] { release_lock_file("own-lock", acquire_lock_file("own-lock")); }, "opened"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + r.done);
    forget_made_files();
    write("kept.txt", "earlier run\n");
    for (const char* name : {"log.txt", "kept.txt", "moved.txt", "own-lock"}) claim_own_output("file", name);
    r.change();
    EXPECT_EQ(test::fatal_message(seal_claims),
              std::string("[e] internal error: '") + r.name + "' is " + r.done + " before the claim step ended\n");
  }
}

// A data file of the working folder, claimed as one, is guarded as inputs
// are and may be read once the claims are sealed.
TEST_F(claims_dir, DataFilesAreClaimedAsInputs) {
  write("elements.dat", "H 1\n");
  const std::string path = claim_data_file("config", "elements.dat");
  EXPECT_EQ(path, "./elements.dat");
  EXPECT_EQ(test::fatal_message([] { claim_output("output file", "elements.dat"); }),
            "[e] the output file 'elements.dat' is the data file: refusing to overwrite it\n");
  seal_claims();
  EXPECT_EQ(test::read_file(path), "H 1\n");
  scoped_file in(open_file(path, "r"));
  in.close();
}

}  // namespace vask
