#include "files/file_claims.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <functional>
#include <optional>

#include "files/file.hpp"
#include "files/file_locks.hpp"
#include "files/idle_input.hpp"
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
      {true, "input file", "dangling.txt"},      {false, "report file", "sub/../vask-torsions.txt"},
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
  EXPECT_EQ(test::fatal_message([] { claim_own_set("fixed-name file", {"GC-arg.pdb"}, false); }), said);
  forget_claims();
  claim_own_set("fixed-name file", {"GC-arg.pdb"}, false);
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

namespace {
// Standard output sent to a file of the folder for the scope, as a shell's
// "> name" sends it, and given back after.
class stdout_to_file {
 public:
  explicit stdout_to_file(const std::string& name) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~stdout_to_file() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  stdout_to_file(const stdout_to_file&) = delete;
  stdout_to_file& operator=(const stdout_to_file&) = delete;

 private:
  int saved_ = -1;
};
}  // namespace

// One stream spelt two ways is that stream: standard output sent to a file
// and named again as /dev/stdout (or its other names, or the file's own) was
// opened a second time at its start, one text over the other, and so was
// refused beside "-". Each such name is claimed as descriptor 1 and written
// through it, as "-" is, so two outputs on it are no clash; another file is
// none of it, and a name the program makes anew there is still refused.
TEST_F(claims_dir, OneStreamSpeltTwoWaysIsThatStream) {
  struct row {
    const char *first, *second;
    int descriptor;  // the second name's, as planned
  };
  const row rows[] = {
      {"-", "/dev/stdout", 1},        {"stdout", "/proc/self/fd/1", 1}, {"-", "/dev/fd/1", 1},
      {"/dev/stdout", "-", -1},       {"-", "report.txt", 1},           {"/dev/fd/1", "/dev/stdout", 1},
      {"-", "stdout", -1},            {"-", "other.txt", -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.first) + " then " + r.second);
    forget_claims();
    std::string said;
    std::optional<open_plan> plan;
    FILE* opened = nullptr;
    {
      const stdout_to_file out("report.txt");
      said = test::fatal_message([&] {
        claim_output("output file", r.first);
        claim_output("run log", r.second);
        plan = planned_open_of(r.second);
        if (r.descriptor == 1) opened = open_output(r.second);
      });
    }
    EXPECT_EQ(said, "<no fatal>");
    EXPECT_EQ(plan ? plan->descriptor : -1, r.descriptor);
    if (r.descriptor == 1) {
      EXPECT_EQ(opened, stdout) << "opened again at the file's start";
    }
  }
  // the program's own name on the stream's file is made anew: refused
  forget_claims();
  std::string said;
  {
    const stdout_to_file out("report.txt");
    said = test::fatal_message([] {
      claim_output("output file", "/dev/stdout");
      claim_own_output("auxiliary file", "report.txt");
    });
  }
  EXPECT_EQ(said, "[e] the output file '/dev/stdout' and the auxiliary file 'report.txt' are the same file\n");
  // standard output on /dev/null, a character device: shared as ever
  forget_claims();
  {
    const stdout_to_file out("/dev/null");
    said = test::fatal_message([] {
      claim_output("output file", "-");
      claim_output("run log", "/dev/stdout");
    });
  }
  EXPECT_EQ(said, "<no fatal>");
}

// A descriptor handed down (5>> log.txt) named as /dev/fd/N, /proc/self/fd/N
// or a link to either is claimed as that descriptor and written through it:
// the text goes after what the file held, the caller's append mode kept,
// where opening the name again emptied the file; the descriptor stays open.
// One open for reading only, or not open, is refused when claimed.
TEST_F(claims_dir, AnOpenDescriptorNamedIsWrittenThroughIt) {
  write("log.txt", "earlier\n");
  const int fd = ::open("log.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
  const int read_only = ::open("log.txt", O_RDONLY | O_CLOEXEC);
  const int closed = ::open("log.txt", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(read_only, 0);
  ASSERT_GE(closed, 0);
  ::close(closed);
  const std::string n = std::to_string(fd);
  fs::create_symlink("/dev/fd/" + n, "mine.txt");
  std::string expected = "earlier\n";
  for (const std::string& name : {"/dev/fd/" + n, "/proc/self/fd/" + n, std::string("mine.txt")}) {
    SCOPED_TRACE(name);
    forget_claims();
    claim_output("output file", name);
    const std::optional<open_plan> plan = planned_open_of(name);
    EXPECT_EQ(plan ? plan->descriptor : -1, fd);
    seal_claims();
    FILE* fp = open_output(name);
    std::fputs(("through " + name + "\n").c_str(), fp);
    close_file(fp);
    expected += "through " + name + "\n";
    EXPECT_EQ(test::read_file("log.txt"), expected);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the caller's descriptor is closed";
  }
  for (const int bad : {read_only, closed}) {
    const std::string name = "/dev/fd/" + std::to_string(bad);
    forget_claims();
    EXPECT_EQ(test::fatal_message([&] { claim_output("output file", name); }),
              "[e] cannot write the output file '" + name + "': Bad file descriptor\n");
  }
  ::close(fd);
  ::close(read_only);
  EXPECT_EQ(test::read_file("log.txt"), expected);
}

namespace {
// Standard error closed for the scope, as a shell's "2>&-" closes it, the
// run's start having taken note (open_standard_descriptors); given back
// after, and the note with it.
class stderr_closed {
 public:
  stderr_closed() {
    std::fflush(stderr);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::close(STDERR_FILENO);
    EXPECT_TRUE(open_standard_descriptors());
  }
  ~stderr_closed() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    open_standard_descriptors();
  }
  stderr_closed(const stderr_closed&) = delete;
  stderr_closed& operator=(const stderr_closed&) = delete;

 private:
  int saved_ = -1;
};
}  // namespace

// Standard error closed when the run started: an output on it, by any name,
// is refused as one on a closed standard output is, the run log alone
// taking it (its messages dropped); /dev/null is still a file of its own.
TEST_F(claims_dir, AClosedStandardErrorTakesTheRunLogAlone) {
  struct row {
    const char* name;
    bool log;
    const char* said;
  };
  const row rows[] = {
      {"/dev/stderr", false, "[e] cannot write standard error: Bad file descriptor\n"},
      {"stderr", false, "[e] cannot write standard error: Bad file descriptor\n"},
      {"/proc/self/fd/2", false, "[e] cannot write standard error: Bad file descriptor\n"},
      {"stderr", true, "<no fatal>"},
      {"/dev/null", false, "<no fatal>"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    forget_claims();
    std::string said;
    {
      const stderr_closed closed;
      said = test::fatal_message([&] { r.log ? claim_log("run log", r.name) : claim_output("output file", r.name); });
    }
    EXPECT_EQ(said, r.said);
  }
  forget_claims();
  EXPECT_EQ(test::fatal_message([] { claim_output("output file", "/dev/stderr"); }), "<no fatal>")
      << "standard error open again";
}

// A name the program makes anew that is a link is replaced only when its
// first step is a regular file: followed to its end, a link to
// /proc/self/fd/N (as /dev/stdout is) is whatever file the descriptor has
// open, and replacing it would take the name from everyone who uses it.
TEST_F(claims_dir, AnOwnNameLinkedThroughAnotherLinkIsNotReplaced) {
  write("captured.txt", "kept\n");
  write("real.txt", "an earlier run's\n");
  const int fd = ::open("captured.txt", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string via_fd = "/proc/self/fd/" + std::to_string(fd);
  fs::create_symlink(via_fd, "trx.txt");
  fs::create_symlink("/dev/fd/" + std::to_string(fd), "devfd.txt");
  fs::create_symlink("real.txt", "hop.txt");
  fs::create_symlink("hop.txt", "chain.txt");
  fs::create_symlink("real.txt", "plain.txt");
  const std::string refused = "': it is a link to something other than a regular file\n";
  const struct {
    const char* name;
    bool replaced;
  } rows[] = {{"trx.txt", false}, {"devfd.txt", false}, {"chain.txt", false}, {"plain.txt", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    forget_claims();
    EXPECT_EQ(test::fatal_message([&] { claim_own_output("fixed-name file", r.name); }),
              r.replaced ? std::string("<no fatal>")
                         : std::string("[e] cannot replace the fixed-name file '") + r.name + refused);
  }
  ::close(fd);
  EXPECT_EQ(test::read_file("captured.txt"), "kept\n");
  EXPECT_TRUE(fs::is_symlink("trx.txt"));
}

// A user's name with nothing under it at the claim step is made where it
// is: a link planted there since is not followed, not even to another
// output of the run. What was there (a link the user made) is written
// through, and a file the run made is opened again as it is.
TEST_F(claims_dir, AUsersNameMissingAtTheClaimIsMadeNotFollowed) {
  write("victim.txt", "kept\n");
  write("target.txt", "old\n");
  fs::create_symlink("target.txt", "mine.txt");
  claim_output("output file", "new.txt");
  claim_output("program log", "victim.txt");
  claim_output("run log", "mine.txt");
  claim_output("pair-list output", "made.txt");
  seal_claims();
  fs::create_symlink("victim.txt", "new.txt");
  EXPECT_EQ(test::fatal_message([] { close_file(open_output("new.txt")); }),
            "[e] cannot write 'new.txt': File exists\n");
  EXPECT_EQ(test::read_file("victim.txt"), "kept\n");
  close_file(open_output("mine.txt"));
  EXPECT_TRUE(fs::is_symlink("mine.txt"));
  EXPECT_EQ(test::read_file("target.txt"), "");
  for (const char* text : {"first\n", "second\n"}) {
    FILE* fp = open_output("made.txt");
    std::fputs(text, fp);
    close_file(fp);
  }
  EXPECT_EQ(test::read_file("made.txt"), "second\n");
}

// Every writer opens the user's name as the claim step planned it, in
// place, also one that asks to make its file anew: a link the user made is
// written through, never replaced.
TEST_F(claims_dir, AWriterThatMakesItsFileAnewWritesTheUsersNameInPlace) {
  write("target.txt", "old\n");
  fs::create_symlink("target.txt", "link.txt");
  claim_output("output file", "link.txt");
  seal_claims();
  FILE* fp = create_file("link.txt");
  std::fputs("new\n", fp);
  close_file(fp);
  EXPECT_TRUE(fs::is_symlink("link.txt")) << "the user's link was replaced";
  EXPECT_EQ(test::read_file("target.txt"), "new\n");
}

// Every open for writing takes the use the claim step planned for the name,
// whichever writer asks: a part of a name to be made anew starts a new file
// (an earlier run's is not added to), a file runs gather in is added to even
// by a writer that makes its files anew, and an open the plan does not
// allow (a name to be added to written whole, a removal written) is an
// error of the program that leaves the file as it was.
TEST_F(claims_dir, EveryOpenTakesThePlannedUse) {
  for (const char* name : {"own.txt", "gathered.txt", "removed.txt", "out.txt", "whole.txt"}) write(name, "earlier\n");
  claim_own_output("auxiliary file", "own.txt");
  claim_own_output("auxiliary file", "whole.txt");
  claim_own_output("shared file", "gathered.txt", folder_use::add);
  claim_own_set("fixed-name file", {"removed.txt"}, false);
  claim_output("output file", "out.txt");
  seal_claims();
  auto add = [](FILE* fp, const char* text) {
    std::fputs(text, fp);
    close_file(fp);
  };
  struct row {
    const char* name;
    std::function<FILE*()> open;
    const char* expected;  // the file after two parts, each its own open
  };
  const row rows[] = {
      {"own.txt", [] { return append_file("own.txt"); }, "a\nb\n"},
      {"gathered.txt", [] { return append_made_file("gathered.txt"); }, "earlier\na\nb\n"},
      {"out.txt", [] { return append_output("out.txt"); }, "earlier\na\nb\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    add(r.open(), "a\n");
    add(r.open(), "b\n");
    EXPECT_EQ(test::read_file(r.name), r.expected);
  }
  // the shared files' writers lock and open them themselves, as planned too
  append_whole("gathered.txt", "c\n");
  append_whole("whole.txt", "a\n");
  append_whole("whole.txt", "b\n");
  EXPECT_EQ(test::read_file("gathered.txt"), "earlier\na\nb\nc\n");
  EXPECT_EQ(test::read_file("whole.txt"), "a\nb\n") << "an earlier run's file added to";
  struct refused {
    const char* name;
    std::function<void()> open;
    const char* said;
  };
  const refused wrong[] = {
      {"gathered.txt", [] { create_file("gathered.txt"); }, "is planned to be added to, not written whole"},
      {"gathered.txt", [] { open_output("gathered.txt"); }, "is planned to be added to, not written whole"},
      {"removed.txt", [] { append_file("removed.txt"); }, "is planned to be removed, not added to"},
      {"removed.txt", [] { create_file("removed.txt"); }, "is planned to be removed, not written whole"},
      {"removed.txt", [] { append_whole("removed.txt", "x\n"); }, "is planned to be removed, not added to"},
      {"gathered.txt", [] { replace_shared_file("gathered.txt", "x\n"); },
       "is planned to be added to, not written whole"},
      {"gathered.txt", [] { remove_shared_file("gathered.txt"); }, "is planned to be added to, not removed"},
      {"out.txt", [] { remove_shared_file("out.txt"); }, "is planned to be written in place, not removed"},
  };
  for (const refused& r : wrong) {
    SCOPED_TRACE(r.said);
    const std::string before = test::read_file(r.name);
    EXPECT_EQ(test::fatal_message(r.open), std::string("[e] internal error: '") + r.name + "' " + r.said + "\n");
    EXPECT_EQ(test::read_file(r.name), before);
  }
}

// A writer asks the plan for its role, never for a name: before the claim
// step none is planned (no plan, no file: a writer run alone writes
// nothing); after it an own file only where the run makes it anew or adds
// to it, never where it is removed or read back, nor where the name is the
// user's output or an input (a report named like an own file kept the
// report and then took the own file's models over it).
TEST_F(claims_dir, EachWriterAsksForItsOwnRoleOnly) {
  EXPECT_FALSE(own_file_planned("any.txt"));
  EXPECT_FALSE(user_output_planned("any.txt"));
  EXPECT_FALSE(own_file_planned(""));
  write("in.txt", "read\n");
  claim_own_output("auxiliary file", "own.txt");
  claim_own_output("shared file", "gathered.txt", folder_use::add);
  claim_own_set("fixed-name file", {"removed.txt"}, false);
  claim_output("output file", "out.txt");
  claim_input("input file", "in.txt");
  seal_claims();
  struct row {
    const char* name;
    bool own, user;
  };
  const row rows[] = {{"own.txt", true, false},     {"gathered.txt", true, false}, {"./own.txt", true, false},
                      {"out.txt", false, true},     {"removed.txt", false, false}, {"unclaimed.txt", false, false},
                      {"in.txt", false, false},     {"stdout", false, true}};
  for (const row& r : rows) {
    EXPECT_EQ(own_file_planned(r.name), r.own) << r.name;
    EXPECT_EQ(user_output_planned(r.name), r.user) << r.name;
  }
}

// A lock the run let go and removed leaves its claim to its name: another
// name of that file (here a link kept to it; in a run, a file made later
// that the system gives the freed inode) is no claimed output of the run.
TEST_F(claims_dir, AReleasedLockLeavesItsInodeToOtherFiles) {
  write("own-lock", "");  // an earlier run's, claimed by its inode
  claim_own_output("lock file", "own-lock");
  seal_claims();
  const int fd = acquire_lock_file("own-lock");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::link("own-lock", "kept"), 0);
  EXPECT_TRUE(claimed_output("kept"));
  release_lock_file("own-lock", fd);
  ASSERT_FALSE(fs::exists("own-lock"));
  EXPECT_FALSE(claimed_output("kept"));
}

// A file the run makes may get the inode of one it removed, whose claim
// plans a removal: each name opened takes its own claim, whatever file the
// system put there (here the removed file's inode moved to the made name).
TEST_F(claims_dir, ANameOpenedTakesItsOwnClaimWhateverInodeItHas) {
  write("removed.txt", "earlier\n");
  write("made.txt", "an earlier run's\n");  // claimed by an inode the name no longer has when opened
  claim_own_set("fixed-name file", {"removed.txt"}, false);
  claim_own_output("debug file", "made.txt");
  seal_claims();
  fs::rename("removed.txt", "made.txt");
  for (const char* part : {"a\n", "b\n"}) {
    FILE* fp = append_made_file("made.txt");
    std::fputs(part, fp);
    close_file(fp);
  }
  EXPECT_EQ(test::read_file("made.txt"), "a\nb\n");
}

// An output the user named that the run could not write is found in the
// claim step: a folder (but a list run's, whose reports go in it), a link
// that leads to no file, and a file whose open the system refuses although
// access() lets it (append-only, immutable: made so by root only).
TEST_F(claims_dir, AUsersOutputThatCannotBeWrittenIsRefusedWhenClaimed) {
  fs::create_directory("afolder");
  fs::create_symlink("nowhere/x.txt", "dangling.txt");
  EXPECT_EQ(test::fatal_message([] { claim_output("output file", "afolder"); }),
            "[e] cannot write the output file 'afolder': it is a folder\n");
  EXPECT_EQ(test::fatal_message([] { claim_output_prefix("output file", "afolder"); }), "<no fatal>");
  EXPECT_EQ(test::fatal_message([] { claim_output("output file", "dangling.txt"); }),
            "[e] cannot write the output file 'dangling.txt': it is a link that leads to no file\n");
  for (const unsigned flag : {unsigned{FS_APPEND_FL}, unsigned{FS_IMMUTABLE_FL}}) {
    SCOPED_TRACE(flag);
    write("kept.txt", "kept\n");
    const int fd = ::open("kept.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = static_cast<int>(flag);
    const bool set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (!set) {
      ::close(fd);
      GTEST_SKIP() << "the file's flags cannot be set here (root, on a file system that keeps them)";
    }
    forget_claims();
    const std::string said = test::fatal_message([] { claim_output("output file", "kept.txt"); });
    flags = 0;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(said, "[e] cannot write the output file 'kept.txt': Operation not permitted\n");
    EXPECT_EQ(test::read_file("kept.txt"), "kept\n");
  }
}

namespace {
constexpr uid_t kNobody = 65534;
constexpr uid_t kThirdUser = 65533;

// What f says (fatal_message) run in a child process dropped to nobody.
std::string as_nobody(const std::function<std::string()>& f) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "<no pipe>";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::string said = "<could not drop to nobody>";
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) said = f();
    const ssize_t n = ::write(pipe_fds[1], said.data(), said.size());
    ::_exit(n == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return said;
}
}  // namespace

// fs.protected_regular and fs.protected_fifos: in a sticky folder the
// system refuses a program that makes its name to open another user's file
// or FIFO there (one that neither the run's user nor the folder's owner
// owns): level 1 where anyone may write the folder, 2 also where its group
// may. The claim step refuses it before anything is written, as an
// ordinary user; the levels are the machine's, so the test assumes them.
TEST_F(claims_dir, AnotherUsersFileGuardedByTheSystemIsRefusedWhenClaimed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the files must belong to other users";
  fs::permissions(".", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path here = fs::current_path();
  fs::create_directory("open");
  fs::permissions("open", fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory("group");
  ASSERT_EQ(::chown("group", 0, kNobody), 0);
  fs::permissions("group", fs::perms::owner_all | fs::perms::group_all | fs::perms::sticky_bit);
  const auto others = [](const std::string& name, uid_t owner, bool fifo) {
    if (fifo) {
      ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
    } else {
      std::ofstream(name) << "another user's\n";
    }
    ASSERT_EQ(::chown(name.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  };
  others("open/third.txt", kThirdUser, false);
  others("open/third.fifo", kThirdUser, true);
  others("open/folder-owners.txt", 0, false);
  others("group/third.txt", kThirdUser, false);
  const std::string guarded = "': it belongs to another user in a sticky folder that fs.protected_";
  const struct {
    const char* name;
    protected_levels levels;
    std::string said;
  } rows[] = {
      {"open/third.txt", {1, 0}, std::string("[e] cannot write the output file 'open/third.txt") + guarded + "regular guards\n"},
      {"open/third.txt", {0, 2}, "<no fatal>"},
      {"open/third.fifo", {2, 1}, std::string("[e] cannot write the output file 'open/third.fifo") + guarded + "fifos guards\n"},
      {"open/third.fifo", {2, 0}, "<no fatal>"},
      {"open/folder-owners.txt", {2, 2}, "<no fatal>"},
      {"group/third.txt", {1, 1}, "<no fatal>"},
      {"group/third.txt", {2, 2}, std::string("[e] cannot write the output file 'group/third.txt") + guarded + "regular guards\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(r.levels.regular) + "/" + std::to_string(r.levels.fifos));
    const std::string said = as_nobody([&] {
      if (::chdir(here.c_str()) != 0) return std::string("<no folder>");
      assume_protected_levels(r.levels);
      forget_claims();
      return test::fatal_message([&] { claim_output("output file", r.name); });
    });
    EXPECT_EQ(said, r.said);
  }
  EXPECT_EQ(test::read_file("open/third.txt"), "another user's\n");
}

}  // namespace vask
