// Bad input: the neighbours a run meets in a shared folder. Every name of
// the program's table that a run does not make is another user's file (or
// a folder) there: the run looks only at the names it writes or removes,
// leaves the rest as they were, and ends as it does alone.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "bad_input_fixture.hpp"
#include "driver/other_user.hpp"
#include "files/own_names.hpp"

namespace vask::bad_input {
namespace {

// Every name of the table in a folder where runs use the prefix, the
// listed ensembles' mmCIF twins with them; no lock, which a run takes.
// Without those of the rows the analysis writes as the structure decides,
// nor those their writer removes first (--alcfile's pieces, the debug
// files): a run that may write one checks it as made anew (refused over
// another user's file before its first write, which the claim tests hold).
std::vector<std::string> table_names(const std::string& prefix, bool without_analysis) {
  std::vector<std::string> names;
  for (const own_name& row : own_names_table) {
    if (row.lock || removed_by_writer(row.removal) || (without_analysis && row.writer == own_writer::analysis)) continue;
    names.push_back(row.prefixed ? prefix + "-" + row.name : std::string(row.name));
    if (std::string twin = cif_twin(names.back()); row.listed && !twin.empty()) names.push_back(twin);
  }
  return names;
}

std::set<std::string> folder_names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Each run beside every name of the table it did not make alone: another
// user's file in a sticky folder (made by root, so only when the suite runs
// as root), then a folder of the run's own user. The run ends as it did
// alone, makes the same files, leaves each neighbour as it was and lists
// none of them. Before, runs that neither write nor remove a name were
// refused over it: "[e] cannot replace the auxiliary file
// 'vask-dsStepPars.txt': it belongs to another user in a sticky folder".
TEST_F(OtherUser, NeighboursUnderNamesARunDoesNotWriteAreLeftAsTheyWere) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* prefix;
    bool analysis;  // analyses the structure with its auxiliary files on
    std::set<std::string> decided = {};  // other names the run writes as the structure decides
  } cases[] = {
      {"--cleanup=no", {"-i=1ehz.pdb", "-o=n.txt", "--cleanup=no"}, "vask", true},
      {"--cleanup=no, another prefix", {"-i=1ehz.pdb", "--prefix=me", "--cleanup=no", "-o=n.txt"}, "me", true},
      {"a plain run, another prefix", {"-i=1ehz.pdb", "--prefix=me", "-o=n.txt"}, "me", true},
      {"a plain run: the leftovers left are not listed", {"-i=1ehz.pdb", "-o=n.txt"}, "vask", true},
      // the ensembles are written as their mmCIF twins, the drawings PyMOL
      // reads stay PDB: the ensembles' PDB names are earlier runs'
      {"mmCIF output", {"-i=1ehz.pdb", "--cif-output", "--helix-axis=all", "--simplify-junction", "-o=n.txt"}, "vask", true},
      {"--pair-only", {"-i=1ehz.pdb", "--pair-only", "-o=n.txt"}, "vask", false},
      {"--list-chain", {"-i=1ehz.pdb", "--list-chain", "-o=n.txt"}, "vask", false},
      {"--torsion-file", {"-i=1ehz.pdb", "--torsion-file", "-o=n.txt"}, "vask", false},
      {"--get-hbond", {"-i=1ehz.pdb", "--get-hbond", "-o=n.txt"}, "vask", false},
      {"--select-frag", {"-i=1ehz.pdb", "--select-frag=A 1:10", "-o=n.pdb"}, "vask", false},
      {"--blocview", {"-i=1ehz.pdb", "--blocview", "-o=n.pml"}, "vask", false},
      {"--view", {"-i=1ehz.pdb", "--view", "-o=n.pdb"}, "vask", false},
      {"--alcfile", {"-i=1ehz.pdb", "--alcfile", "-o=n.alc"}, "vask", false},
      {"--frame", {"-i=1ehz.pdb", "--frame=A.G.15-pair:minor", "-o=n.pdb"}, "vask", false},
      {"--simple-pdb", {"-i=1ehz.pdb", "--simple-pdb", "-o=n.pdb"}, "vask", false},
      {"--info-nt", {"-i=1ehz.pdb", "--info-nt", "-o=n.txt"}, "vask", false},
      {"--renum-res", {"-i=1ehz.pdb", "--renum-res=1", "-o=n.pdb"}, "vask", false},
      // a query of two strands or more is taken as a duplex, written reversed
      {"search without --trx-file", {"search", "--query=1ehz.pdb", "--target=1ehz.pdb", "-o=n.txt"}, "search", false,
       {"reversed-duplex.pdb"}},
      {"composite to a file", {"composite", "--bind=5:site.cif", "--seq=(ACGT)6", "-o=m.pdb"}, "vask", false},
  };
  const std::string held_text = "another user's\n";
  for (const auto& c : cases) {
    for (const bool folders : {false, true}) {
      if (!folders && !as_root_) continue;  // another user's files are made by root only
      SCOPED_TRACE(std::string(c.name) + (folders ? ", folders of the run's own user" : ", another user's files"));
      for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
      fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
      fs::copy_file(test::test_data("1ehz.pdb"), dir_ / "1ehz.pdb");
      fs::copy_file(test::test_data("1a73-assembly-1.cif"), dir_ / "site.cif");
      const std::set<std::string> start = folder_names(dir_);
      const child_result alone = run(c.args);
      const std::set<std::string> made = folder_names(dir_);
      for (const auto& e : fs::directory_iterator(dir_))
        if (start.count(e.path().filename().string()) == 0) fs::remove_all(e.path());

      std::vector<std::string> held;
      for (const std::string& name : table_names(c.prefix, c.analysis)) {
        if (made.count(name) != 0 || start.count(name) != 0 || c.decided.count(name) != 0) continue;
        held.push_back(name);
        const fs::path p = dir_ / name;
        if (folders) {
          fs::create_directory(p);
          if (as_root_) {
            ASSERT_EQ(chown(p.c_str(), kOtherUid, static_cast<gid_t>(kOtherUid)), 0);
          }
        } else {
          std::ofstream(p) << held_text;  // root's: another user to the run
        }
      }
      ASSERT_GT(held.size(), 40u);
      const child_result r = run(c.args);
      EXPECT_EQ(r.status, alone.status) << r.err.substr(0, 2000);
      std::set<std::string> expected = made;
      expected.insert(held.begin(), held.end());
      EXPECT_EQ(folder_names(dir_), expected);
      std::string output;
      for (const char* out : {"n.txt", "n.pdb", "n.pml", "n.alc", "m.pdb"})
        if (fs::is_regular_file(dir_ / out)) output += test::read_file((dir_ / out).string());
      for (const std::string& name : held) {
        const fs::path p = dir_ / name;
        if (folders) {
          EXPECT_TRUE(fs::is_directory(fs::symlink_status(p)) && fs::is_empty(p)) << name;
        } else {
          EXPECT_TRUE(is_plain(p)) << name;
          EXPECT_EQ(test::read_file(p.string()), held_text) << name;
        }
        EXPECT_EQ(output.find(name), std::string::npos) << name << " is listed: " << output.substr(0, 3000);
      }
    }
  }
}

// -o is checked only where the run writes it: a clean-up (the main
// command's or triz's) writes no report, and --pair-list-out writes its
// list in the report's place, so a folder
// under -o stops neither. Before, both were refused: "[e] cannot write the
// output file 'out/': it is a folder".
TEST_F(OtherUser, AnOutputTheRunDoesNotWriteIsNotLookedAt) {
  fs::copy_file(test::test_data("1ehz.pdb"), dir_ / "1ehz.pdb");
  fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* written;  // the file the run writes, or null
  } cases[] = {
      {"--cleanup", {"-i=1ehz.pdb", "-o=out/", "--cleanup"}, nullptr},
      {"triz --cleanup", {"triz", "-o=out/", "--cleanup"}, nullptr},
      {"--pair-list-out", {"-i=1ehz.pdb", "-o=out/", "--pair-list-out=pl.txt"}, "pl.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(dir_ / "out");
    fs::permissions(dir_ / "out", fs::perms::all);
    const child_result r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
    std::set<std::string> expected = {"1ehz.pdb", "out"};
    if (c.written != nullptr) {
      expected.insert(c.written);
      EXPECT_NE(test::read_file((dir_ / c.written).string()).find("List of 34 base pairs"), std::string::npos);
    }
    EXPECT_EQ(folder_names(dir_), expected);
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "1ehz.pdb") fs::remove_all(e.path());
  }
}


// Another user's entry under a name the run may not replace: a file, a
// folder or a FIFO, made in a sticky folder by root for a run as nobody, or
// by nobody for a run as root.
enum class entry { file, folder, fifo };
void make_entry(const fs::path& p, entry kind, uid_t owner) {
  switch (kind) {
    case entry::file: std::ofstream(p) << "another user's\n"; break;
    case entry::folder: fs::create_directory(p); break;
    case entry::fifo: ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); break;
  }
  ASSERT_EQ(lchown(p.c_str(), owner, static_cast<gid_t>(owner)), 0);
}
void expect_entry_kept(const fs::path& p, entry kind, uid_t owner) {
  struct stat st {};
  ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
  EXPECT_EQ(st.st_uid, owner) << p;
  switch (kind) {
    case entry::file: EXPECT_EQ(test::read_file(p.string()), "another user's\n") << p; break;
    case entry::folder: EXPECT_TRUE(S_ISDIR(st.st_mode) && fs::is_empty(p)) << p; break;
    case entry::fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)) << p; break;
  }
}

class OtherUserEntries : public OtherUser {
 protected:
  // The run as the user uid (-1: this one), in the work folder.
  child_result run_as(const std::vector<std::string>& args, uid_t uid) {
    std::ofstream(root_ / "run.out").close();
    fs::permissions(root_ / "run.out", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                           fs::perms::others_write);
    child_result r;
    r.status = wait_exe(start_exe(dir_, args, root_ / "run", uid));
    r.err = test::read_file((root_ / "run.err").string());
    fs::remove(root_ / "run.out");
    fs::remove(root_ / "run.err");
    return r;
  }
  void fresh_sticky_folder(const std::vector<std::string>& inputs) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
    for (const std::string& name : inputs) fs::copy_file(test::test_data(name), dir_ / name);
  }
};

// The names only an option writes (--u-turn, --ua-loop, --pair-network,
// --experimental, --more=9, --metal, --water, --po4 --more, --stack-ens)
// and one no run of this release writes: a plain run, as nobody beside
// root's entries and as root beside nobody's, ends as it does in an empty
// folder and leaves each entry as it was. Before, the table had every
// analysis write them: "[e] cannot replace the auxiliary file
// 'vask-Uturns.pdb': it belongs to another user in a sticky folder".
TEST_F(OtherUserEntries, a_plain_run_leaves_another_users_entries_under_the_option_rows) {
  if (!as_root_) GTEST_SKIP() << "another user's entries are made by root";
  const std::vector<std::string> names = {
      "vask-Uturns.pdb",           "vask-UAloops.pdb",         "vask-pairNetworks.pdb",
      "vask-cyclicTetrads.pdb",    "vask-kissingLoops.pdb",    "vask-metals.pdb",
      "vask-waterBridges.pdb",     "vask-waterClusters.pdb",   "vask-phosphates.pdb",
      "vask-zippers.pdb",          "vask-multipletSegments.pdb", "vask-stackingMultiplets.pdb",
      "vask-stackingPairsPerHelix.pdb", "vask-Bfactors.txt"};
  const std::vector<std::string> args = {"-i=1bna.pdb", "-o=out.txt"};
  for (const bool as_root : {false, true}) {
    const uid_t runner = as_root ? static_cast<uid_t>(-1) : kOtherUid;
    const uid_t owner = as_root ? kOtherUid : 0;
    for (const entry kind : {entry::file, entry::folder, entry::fifo}) {
      SCOPED_TRACE(std::string(as_root ? "run as root" : "run as nobody") + ", entry kind " +
                   std::to_string(static_cast<int>(kind)));
      fresh_sticky_folder({"1bna.pdb"});
      const child_result alone = run_as(args, runner);
      ASSERT_EQ(alone.status, 0) << alone.err;
      const std::set<std::string> made = folder_names(dir_);
      const std::string report = test::read_file((dir_ / "out.txt").string());
      fresh_sticky_folder({"1bna.pdb"});
      for (const std::string& name : names) make_entry(dir_ / name, kind, owner);
      const child_result r = run_as(args, runner);
      EXPECT_EQ(r.status, 0) << r.err;
      std::set<std::string> expected = made;
      expected.insert(names.begin(), names.end());
      EXPECT_EQ(folder_names(dir_), expected);
      for (const std::string& name : names) expect_entry_kept(dir_ / name, kind, owner);
      EXPECT_EQ(test::read_file((dir_ / "out.txt").string()).size(), report.size());
    }
  }
}

// Names a run can never write, claimed once as made anew: another user's
// file under one stopped the run. Each run, as nobody beside root's files,
// ends as it does alone and leaves them as they were. Before: "[e] cannot
// replace the auxiliary file 'vask-pairs.txt': it belongs to another user in
// a sticky folder" (--pair-only finds the pairs alone, without the list),
// and so for the nucleotide list of a list or an ensemble, the splay data
// without --experimental, the plane-contact files of fiber --debug and the
// temporary model of a rebuild in mmCIF output.
TEST_F(OtherUserEntries, names_a_run_never_writes_are_not_claimed_as_made_anew) {
  if (!as_root_) GTEST_SKIP() << "another user's files are made by root";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> held;
  } cases[] = {
      {"--pair-only", {"-i=1ehz.pdb", "--pair-only", "--pair-list", "-o=n.txt"}, {"vask-pairs.txt"}},
      {"a list's nucleotides", {"--ilist=list.txt", "--nts-list", "-o=one:n.txt"}, {"vask-nts.txt"}},
      {"an ensemble's nucleotides", {"-i=models.pdb", "--nmr", "--nts-list", "-o=n.txt"}, {"vask-nts.txt"}},
      {"splay data without --experimental", {"-i=1ehz.pdb", "--ss-par=write", "-o=n.txt"}, {"splay-data.txt"}},
      {"fiber --debug",
       {"fiber", "--seq=ACGTACGT", "--debug", "-o=f.pdb"},
       {"vask-planeCnts.pdb", "vask-planePairs.pdb", "vask-planeStacks.pdb", "vask-planeTshapes.pdb"}},
      {"rebuild in mmCIF", {"rebuild", "--par-file=pars.txt", "--conn", "--cif-output", "-o=r.cif"}, {"vask-temp.pdb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto prepare = [&] {
      fresh_sticky_folder({"1ehz.pdb", "1bna.pdb"});
      std::ofstream(dir_ / "list.txt") << "1ehz.pdb\n1bna.pdb\n";
      std::string atoms;
      std::istringstream in(test::read_file((dir_ / "1ehz.pdb").string()));
      for (std::string line; std::getline(in, line);)
        if (line.rfind("ATOM  ", 0) == 0) atoms += line + "\n";
      std::ofstream(dir_ / "models.pdb") << "MODEL        1\n" << atoms << "ENDMDL\nMODEL        2\n" << atoms
                                         << "ENDMDL\nEND\n";
      // the parameters of 1bna's duplex, as analyze writes them
      ASSERT_EQ(run_as({"analyze", "-i=1bna.pdb", "--rebuild", "-o=a.txt"}, static_cast<uid_t>(-1)).status, 0);
      fs::rename(dir_ / "vask-dsStepPars.txt", dir_ / "pars.txt");
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("vask-", 0) == 0) fs::remove(e.path());
    };
    prepare();
    const std::set<std::string> start = folder_names(dir_);
    const child_result alone = run_as(c.args, kOtherUid);
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::set<std::string> made = folder_names(dir_);
    for (const std::string& name : c.held) ASSERT_EQ(made.count(name), 0u) << name << " is written: no case";
    prepare();
    for (const std::string& name : c.held) make_entry(dir_ / name, entry::file, 0);
    const child_result r = run_as(c.args, kOtherUid);
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> expected = made;
    expected.insert(c.held.begin(), c.held.end());
    EXPECT_EQ(folder_names(dir_), expected);
    for (const std::string& name : c.held) expect_entry_kept(dir_ / name, entry::file, 0);
  }
}

}  // namespace
}  // namespace vask::bad_input
