// Bad input: files every prefix shares and the folder locks. Parallel runs
// in one folder add to the SQL script whole; another prefix never removes
// the fixed names a run holding their lock is making; a folder the run
// cannot write needs no lock when nothing is written there; an empty lock
// another user left behind stops no one for good.
#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <optional>
#include <regex>

#include "bad_input_fixture.hpp"
#include "driver/held_run.hpp"
#include "driver/other_user.hpp"
#include "driver/aux_files.hpp"
#include "support/string.hpp"

namespace vask::bad_input {
namespace {

constexpr uid_t kLockOwnerUid = 65533;  // a third user, owner of a stale lock

bool have_sqlite3() { return std::system("command -v sqlite3 >/dev/null 2>&1") == 0; }

// The sum of the counts in the script's "-- 'id': N what" comment lines.
long claimed_rows(const std::string& sql, const std::string& what, std::set<std::string>& ids) {
  const std::regex line("\n-- '([^']*)': ([0-9]+) " + what);
  long total = 0;
  for (std::sregex_iterator it(sql.begin(), sql.end(), line), end; it != end; ++it) {
    ids.insert((*it)[1]);
    total += std::stol((*it)[2]);
  }
  return total;
}

// Two list runs with different prefixes in one folder at once, as a parallel
// loop over a folder of structures runs them, the SQL script missing at the
// start (both make it): every statement whole, every row of every structure
// loaded by sqlite3. Before, the two cut each other's statements in two.
TEST_F(WorkFolder, ParallelSqlRunsOfTwoPrefixesLoadWhole) {
  if (!have_sqlite3()) GTEST_SKIP() << "sqlite3 is absent: the script cannot be loaded";
  constexpr int kEach = 30;
  const std::string sources[2] = {"1ehz.pdb", "1gid.pdb"};
  for (int run = 0; run < 2; ++run) {
    std::ofstream list(dir_ / ("list" + std::to_string(run) + ".txt"));
    for (int k = 0; k < kEach; ++k) {
      const std::string name = sformat("s%d_%02d.pdb", run, k);
      fs::copy_file(test::test_data(sources[run]), dir_ / name);
      list << name << "\n";
    }
  }
  // the tables, made apart: the runs below add rows only
  const fs::path schema_dir = root_ / "elsewhere";
  fs::copy_file(test::test_data("1ehz.pdb"), schema_dir / "t.pdb");
  ASSERT_EQ(run_exe(schema_dir, {"-i=t.pdb", "-o=s.txt", "--sqlite=schema,po4"}).status, 0);
  pid_t pids[2];
  for (int run = 0; run < 2; ++run)
    pids[run] = start_exe(dir_,
                          {sformat("--ilist=list%d.txt", run), sformat("-o=one:all%d.txt", run),
                           sformat("--prefix=p%d", run), "--sqlite=po4"},
                          root_ / ("run" + std::to_string(run)));
  for (int run = 0; run < 2; ++run)
    ASSERT_EQ(wait_exe(pids[run]), 0) << test::read_file((root_ / ("run" + std::to_string(run) + ".err")).string());

  const std::string sql = test::read_file((dir_ / "vask-sqlite.sql").string());
  std::set<std::string> pair_ids, po4_ids;
  const long pairs = claimed_rows(sql, "basepair", pair_ids);
  const long po4s = claimed_rows(sql, "phosphate interaction", po4_ids);
  EXPECT_EQ(pair_ids.size(), 2u * kEach);
  ASSERT_GT(pairs, 0);
  ASSERT_GT(po4s, 0);
  // in memory: a database file would sync each statement
  const std::string load = "cd '" + root_.string() + "' && (cat elsewhere/vask-sqlite.sql work/vask-sqlite.sql; " +
                           "echo \"select count(*) from basepairs where pdb_id like 's%'; select count(distinct " +
                           "pdb_id) from basepairs where pdb_id like 's%'; select count(*) from phosphates where " +
                           "pdb_id like 's%';\") | sqlite3 > count.txt 2> load.txt";
  ASSERT_EQ(std::system(load.c_str()), 0) << test::read_file((root_ / "load.txt").string());
  EXPECT_EQ(test::read_file((root_ / "load.txt").string()), "") << "statements cut in two";
  EXPECT_EQ(test::read_file((root_ / "count.txt").string()),
            sformat("%ld\n%d\n%ld\n", pairs, 2 * kEach, po4s));
  for (const char* name : {"load.txt", "count.txt", "run0.out", "run0.err", "run1.out", "run1.err"})
    fs::remove(root_ / name);
}

// Holds the fixed-names lock as a composite run in progress does (the runs
// started meanwhile do not inherit it).
// A clean-up holds it shared for a moment.
struct held_lock {
  explicit held_lock(const fs::path& file, int op = LOCK_EX)
      : fd(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, op | LOCK_NB), 0);
  }
  ~held_lock() { close(fd); }
  int fd;
};

// A main run or --cleanup with another prefix, while a run holding the
// fixed-names lock makes composite's files: the fixed names stay, the run
// ends well, and --cleanup says what it left. Unlocked, --cleanup removes
// them and leaves no lock file. Before, the script went, with status 0.
TEST_F(WorkFolder, AnotherPrefixLeavesFixedNamesOfALockHolder) {
  const std::map<std::string, std::string> fixed = {
      {"vask-composite.sh", "#!/bin/sh\necho model\n"},
      {"vask-composite.pdb", "ATOM\n"},
      {"vask-bestview.png", "png"},
      {"vask-sqlite.sql", "-- rows\n"},
      {"vask-rebuildPars.txt", "pars\n"}};
  const std::string shared_only[] = {"vask-sqlite.sql", "vask-rebuildPars.txt"};  // removed by --cleanup only
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "1bna.pdb");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* warning;
  } cases[] = {
      {"a main run", {"-i=1bna.pdb", "-o=r.txt", "--prefix=other"}, nullptr},
      {"--cleanup", {"--cleanup", "--prefix=other"}, "[w] another run is using the fixed file names of this folder"},
      {"--cleanup, default prefix", {"--cleanup"}, "[w] another run is using the fixed file names of this folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, text] : fixed) put(name, text);
    child_result r;
    {
      const held_lock lock(dir_ / kFixedNamesLock);
      r = run_exe(dir_, c.args);
    }
    fs::remove(dir_ / kFixedNamesLock);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& [name, text] : fixed) {
      EXPECT_TRUE(fs::exists(dir_ / name)) << name << " removed under another run's lock";
      if (fs::exists(dir_ / name)) {
        EXPECT_EQ(test::read_file((dir_ / name).string()), text) << name;
      }
    }
    if (c.warning != nullptr) {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("[w] another run"), std::string::npos) << r.err;
    }
  }
  // no other run: a main run clears the fixed names of the table, --cleanup all
  const child_result main_run = run_exe(dir_, {"-i=1bna.pdb", "-o=r.txt", "--prefix=other"});
  EXPECT_EQ(main_run.status, 0) << main_run.err;
  for (const auto& [name, text] : fixed) {
    const bool cleanup_only = std::find(std::begin(shared_only), std::end(shared_only), name) != std::end(shared_only);
    EXPECT_EQ(fs::exists(dir_ / name), cleanup_only) << name;
  }
  const child_result cleanup = run_exe(dir_, {"--cleanup", "--prefix=other"});
  EXPECT_EQ(cleanup.status, 0) << cleanup.err;
  for (const auto& [name, text] : fixed) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / kFixedNamesLock))) << "the lock file stayed";
}

// The steps' data made anew by each structure (--ss-par=write) is a name
// every prefix shares: a run of any prefix that writes it so stops while
// another run holds the fixed names; added to (=append), one locked write
// each, it needs no such lock and goes on.
TEST_F(WorkFolder, StepsDataMadeAnewTakesTheFixedNamesLock) {
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "1bna.pdb");
  // (mutate with its list of valid mutations named: no fixed name of its own)
  const std::string entry = "--entry=chain=B name=DT num=19 to=DC";
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-i=1bna.pdb", "--ss-par=write", "--experimental", "--prefix=other", "-o=o.txt"}, 1},
      {{"mutate", "-i=1bna.pdb", entry, "--valid=v.dat", "--ss-par=write", "--experimental", "-o=m.pdb"}, 1},
      {{"-i=1bna.pdb", "--ss-par=append", "--experimental", "--prefix=other", "-o=o.txt"}, 0},
      {{"mutate", "-i=1bna.pdb", entry, "--valid=v.dat", "--ss-par=append", "--experimental", "-o=m.pdb"}, 0},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const std::string& arg : c.args) words += arg + " ";
    SCOPED_TRACE(words);
    fs::remove(dir_ / "splay-data.txt");
    child_result r;
    {
      const held_lock lock(dir_ / kFixedNamesLock);
      r = run_exe(dir_, c.args);
    }
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(fs::exists(dir_ / "splay-data.txt"), c.status == 0);
    if (c.status != 0) {
      EXPECT_NE(r.err.find("[e] another run is using the fixed file names"), std::string::npos) << r.err;
    }
  }
}

// A run that makes the fixed names (composite here), started while another
// run's clean-up removes them under the shared lock, waits that moment out
// and then makes its files; a run holding them for its whole work still
// stops it at once.
TEST_F(WorkFolder, FixedNamesLockWaitsOutACleanUpOnly) {
  const std::vector<std::string> args{"composite", "--circular-dna", "-o=m.pdb"};
  {
    SCOPED_TRACE("held by a clean-up");
    std::optional<held_lock> lock(std::in_place, dir_ / kFixedNamesLock, LOCK_SH);
    // held at its first pause between two tries, the lock let go meanwhile
    held_run run(dir_, args, root_ / "run");
    const bool waited = run.hold_when(entering_sleep);
    ASSERT_TRUE(run.refusal().empty()) << run.refusal();
    const bool made_meanwhile = fs::exists(dir_ / "m.pdb");
    lock.reset();
    const int status = run.finish();
    const std::string err = run.err();
    EXPECT_TRUE(waited) << "the run never waited on the clean-up's lock: " << err;
    EXPECT_FALSE(made_meanwhile) << "files made under the clean-up's lock";
    EXPECT_EQ(status, 0) << err;
    EXPECT_TRUE(fs::exists(dir_ / "m.pdb"));
    for (const char* name : {"run.out", "run.err"}) fs::remove(root_ / name);
    fs::remove(dir_ / "m.pdb");
    fs::remove(dir_ / kFixedNamesLock);
  }
  {
    SCOPED_TRACE("held by a whole run");
    child_result r;
    {
      const held_lock lock(dir_ / kFixedNamesLock);
      r = run_exe(dir_, args);
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "m.pdb"));
    EXPECT_NE(r.err.find("[e] another run is using the fixed file names"), std::string::npos) << r.err;
  }
}

// A folder the run cannot write: a run that writes nothing there (pairs to
// standard output, or no auxiliary files and the report elsewhere) needs no
// lock there and leaves what it finds, an earlier run's files included; a
// run that would make its own files there is refused before its report is
// written, as a report there would be; the clean-up alone leaves what it
// cannot remove, as the clean-up before a run does. Before, each stopped on
// the lock file.
TEST_F(OtherUser, ReadOnlyFolderRefusesOnlyRunsThatWriteThere) {
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "1bna.pdb");
  fs::copy_file(test::test_data("1bna.cif"), dir_ / "1bna.cif");  // an ensemble of one model: numbered
  put("vask-pairs.pdb", "an earlier run's\n");
  // a shared file runs of any user add to: added to in place
  const std::string sql = "-- an earlier run's\n";
  put("vask-sqlite.sql", sql);
  fs::permissions(dir_ / "vask-sqlite.sql", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                                fs::perms::others_exec));
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  if (!as_root_ && access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "the folder stays writable for this user";
  const std::string report = (root_ / "elsewhere" / "r.txt").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* said;  // in standard output when the run succeeds, else in its errors
  } cases[] = {
      {"pairs to standard output", {"-i=1bna.pdb", "--pair-only"}, 0, "A.DC1          B.DG24"},
      {"no auxiliary files, report elsewhere", {"-i=1bna.pdb", "--auxfiles=no", "-o=" + report}, 0, nullptr},
      {"no auxiliary files, added to the SQL file there", {"-i=1bna.pdb", "--auxfiles=no", "--sqlite", "-o=" + report},
       0, nullptr},
      {"no auxiliary files, debug files planned", {"-i=1bna.pdb", "--auxfiles=no", "--debug", "-o=" + report}, 0,
       nullptr},
      // the settings that turn files off are final before the plan: an
      // ensemble writes no auxiliary file, the pairs alone no debug or SQL
      // file; --nmr on a file without models is one structure, which does
      {"an ensemble, debug files planned", {"-i=1bna.cif", "--nmr", "--debug", "-o=" + report}, 0, nullptr},
      {"an ensemble, helix axes asked for", {"-i=1bna.cif", "--nmr", "--helix-axis=all", "-o=" + report}, 0, nullptr},
      {"one structure with --nmr, auxiliary files in the folder", {"-i=1bna.pdb", "--nmr", "-o=" + report}, 1,
       "[e] cannot write the auxiliary file 'vask-pairs.pdb': the folder '.' is not writable"},
      {"pairs to standard output, debug files asked for", {"-i=1bna.pdb", "--debug", "--pair-only"}, 0,
       "A.DC1          B.DG24"},
      {"pairs to standard output, SQL asked for", {"-i=1bna.pdb", "--sqlite", "--pair-only"}, 0,
       "A.DC1          B.DG24"},
      {"auxiliary files in the folder", {"-i=1bna.pdb", "-o=" + report}, 1,
       "[e] cannot write the auxiliary file 'vask-pairs.pdb': the folder '.' is not writable"},
      {"analyze, its files in the folder", {"analyze", "-i=1bna.pdb", "-o=" + report}, 1,
       "[e] cannot write the auxiliary file 'vask-pairFrames.txt': the folder '.' is not writable"},
      {"an explicit clean-up, which leaves what it cannot remove", {"--cleanup"}, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(report);
    std::ofstream(dir_ / "vask-sqlite.sql") << sql;  // as it was, in place
    const child_result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.find("lock file"), std::string::npos) << r.err;
    if (c.said != nullptr) {
      EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
    }
    if (c.args.back() == "-o=" + report) {
      EXPECT_EQ(fs::exists(report), c.status == 0) << "a refused run wrote its report";
    }
    EXPECT_EQ(test::read_file((dir_ / "vask-pairs.pdb").string()), "an earlier run's\n");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"1bna.pdb", "1bna.cif", "vask-pairs.pdb", "vask-sqlite.sql"}));
    const std::string added = test::read_file((dir_ / "vask-sqlite.sql").string());
    EXPECT_EQ(added.substr(0, sql.size()), sql);
    const auto given = [&](const char* option) { return std::count(c.args.begin(), c.args.end(), option) == 1; };
    EXPECT_EQ(added.size() > sql.size(), c.status == 0 && given("--sqlite") && !given("--pair-only"))
        << "the SQL file was added to";
  }
}

// A project's fixed-name file that runs add to, one after another, is added
// to in place in a folder the run cannot write; only making it needs the
// folder written.
TEST_F(OtherUser, ReadOnlyFolderTakesAdditionsToAProjectsGatheredFile) {
  fs::copy_file(test::test_data("1qf6.pdb"), dir_ / "1qf6.pdb");  // protein contacts in its stems
  const std::string report = (root_ / "elsewhere" / "r.txt").string();
  const std::vector<std::string> args = {"project", "-i=1qf6.pdb", "--id-name=stem", "-o=" + report};
  ASSERT_EQ(run_exe(dir_, args).status, 0);  // an earlier run, of the folder's owner
  const std::string earlier = test::read_file((dir_ / "stem-contacts.pdb").string());
  ASSERT_FALSE(earlier.empty());
  fs::permissions(dir_ / "stem-contacts.pdb", fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::group_write |
                                                  fs::perms::others_read | fs::perms::others_write);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  if (!as_root_ && access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "the folder stays writable for this user";
  fs::remove(report);  // the earlier run's, which the sticky folder keeps from this user
  const child_result r = run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string now = test::read_file((dir_ / "stem-contacts.pdb").string());
  EXPECT_EQ(now.substr(0, earlier.size()), earlier);
  EXPECT_GT(now.size(), earlier.size()) << "the run added nothing";
  // where there is none yet, the run would make it: refused before it writes
  fs::permissions(dir_, fs::perms::owner_all);
  fs::remove(dir_ / "stem-contacts.pdb");
  fs::remove(report);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const child_result made = run(args);
  EXPECT_EQ(made.status, 1);
  EXPECT_NE(made.err.find("[e] cannot write the fixed-name file 'stem-contacts.pdb': the folder '.' is not writable"),
            std::string::npos) << made.err;
  EXPECT_FALSE(fs::exists(report)) << "a refused run wrote its report";
}

// Each name checked for what the run does with it, in a folder the run
// cannot write: the user's names that are there (a character device, an
// existing file it may write, a project's report it adds to) are opened in
// place and need no folder; the debug files an earlier run left are left
// where a run that writes none of them cannot remove them; a run that may
// write them there, or makes its report there, is refused before any write;
// an input that is there but closed to the run says why, a missing one that
// it is missing. Before, the devices and files were refused by their
// folder, and the debug files stopped the run at their removal.
TEST_F(OtherUser, ReadOnlyFolderTakesNamesThatAreThere) {
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "1bna.pdb");
  fs::copy_file(test::test_data("1qf6.pdb"), dir_ / "1qf6.pdb");
  put("closed.pdb", test::read_file(test::test_data("1bna.pdb")));
  fs::permissions(dir_ / "closed.pdb", fs::perms::none);
  const fs::perms rw_all = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  const std::string earlier = "an earlier run's\n";
  const std::vector<std::string> debug_files = {"vask-planeCnts.pdb", "vask-planePairs.pdb", "vask-planeStacks.pdb",
                                                "vask-planeTshapes.pdb"};
  for (const std::string& name : debug_files) put(name, earlier);
  put("kept.txt", earlier);
  fs::permissions(dir_ / "kept.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string elsewhere = (root_ / "elsewhere" / "r.txt").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* said;        // in the run's errors, or null
    const char* written;     // the report's file in the folder, added to or written in place, or null
  } cases[] = {
      {"report to /dev/stdout", {"-i=1bna.pdb", "--auxfiles=no", "-o=/dev/stdout"}, 0, nullptr, nullptr},
      {"report and run log to /dev/null", {"-i=1bna.pdb", "--auxfiles=no", "--run-log=/dev/null", "-o=/dev/null"}, 0,
       nullptr, nullptr},
      {"report into a writable file there", {"-i=1bna.pdb", "--auxfiles=no", "-o=r.txt"}, 0, nullptr, "r.txt"},
      {"a sub-command's report into it", {"analyze", "-i=1bna.pdb", "--prefix=" + (root_ / "elsewhere" / "a").string(),
                                          "-o=r.txt"}, 0, nullptr, "r.txt"},
      {"project adds to its report there", {"project", "-i=1qf6.pdb", "--id-name=tloop", "-o=r.txt"}, 0, nullptr,
       "r.txt"},
      {"debug files planned, none written", {"-i=1bna.pdb", "--debug", "--auxfiles=no", "-o=" + elsewhere}, 0, nullptr,
       nullptr},
      {"the task's debug files planned, none written",
       {"task", "-i=1bna.pdb", "--check-duplex", "--debug", "--auxfile=no", "-o=" + elsewhere}, 0, nullptr, nullptr},
      {"debug files written there", {"task", "-i=1bna.pdb", "--check-duplex", "--debug", "-o=" + elsewhere}, 1,
       "[e] cannot write the debug file 'vask-planeCnts.pdb': the folder '.' is not writable", nullptr},
      {"a new report there", {"-i=1bna.pdb", "--auxfiles=no", "-o=new.txt"}, 1,
       "[e] cannot write the output file 'new.txt': the folder '.' is not writable", nullptr},
      {"a report there the run may not write", {"-i=1bna.pdb", "--auxfiles=no", "-o=kept.txt"}, 1,
       "[e] cannot write the output file 'kept.txt': Permission denied", nullptr},
      {"an input closed to the run", {"-i=closed.pdb", "--auxfiles=no", "-o=" + elsewhere}, 1,
       "[e] cannot read 'closed.pdb': Permission denied", nullptr},
      {"a missing input", {"-i=missing.pdb", "--auxfiles=no", "-o=" + elsewhere}, 1, "required file <missing.pdb> does not exist!",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove(elsewhere);
    put("r.txt", earlier);
    fs::permissions(dir_ / "r.txt", rw_all);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (!as_root_ && access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "the folder stays writable for this user";
    const child_result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.said != nullptr) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    if (c.args.back() == "-o=/dev/stdout") {
      EXPECT_NE(r.out.find("List of"), std::string::npos) << "no report on standard output: " << r.out;
    }
    if (c.args.back() == "-o=" + elsewhere) {
      EXPECT_EQ(fs::exists(elsewhere), c.status == 0) << "a refused run wrote its report";
    }
    const std::string report = test::read_file((dir_ / "r.txt").string());
    if (c.written != nullptr) {
      EXPECT_GT(report.size(), earlier.size()) << "the report was not written in place";
    } else {
      EXPECT_EQ(report, earlier);
    }
    for (const std::string& name : debug_files) EXPECT_EQ(test::read_file((dir_ / name).string()), earlier) << name;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    std::set<std::string> expected = {"1bna.pdb", "1qf6.pdb", "closed.pdb", "kept.txt", "r.txt"};
    expected.insert(debug_files.begin(), debug_files.end());
    EXPECT_EQ(names, expected);
  }
}

// In a shared sticky folder (as /tmp), what another user owns under a name
// the run adds to or makes anew, or a FIFO there, ends the run in the claim
// step, before its first write: the run could not write or replace it.
// Before, such a run wrote its report and several of its files, then
// stopped at the one it could not write.
TEST_F(OtherUser, AnotherUsersFilesInAStickyFolderAreFoundBeforeTheFirstWrite) {
  fs::copy_file(test::test_data("1ehz.pdb"), dir_ / "1ehz.pdb");
  fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
  const fs::perms rw_all = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  const struct {
    const char* name;
    const char* held;  // the name another user's file (or a FIFO) holds
    bool fifo;
    bool others;  // the file must be another user's: made only by root
    fs::perms mode;
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {"the shared SQL file, closed to the run", "vask-sqlite.sql", false, false,
       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       {"-i=1ehz.pdb", "--sqlite", "-o=r.txt"},
       "[e] cannot add to the shared file 'vask-sqlite.sql': Permission denied"},
      {"the block view's image data", "1ehz.r3d", false, true, rw_all, {"-i=1ehz.pdb", "--blocview", "-o=r.pml"},
       "[e] cannot replace the block file '1ehz.r3d': it belongs to another user in a sticky folder"},
      {"the view's matrix, written last", "vask-rotmat.txt", false, true, rw_all, {"-i=1ehz.pdb", "--view", "-o=r.txt"},
       "[e] cannot replace the auxiliary file 'vask-rotmat.txt': it belongs to another user in a sticky folder"},
      {"a FIFO under the block view's image data", "1ehz.r3d", true, false, rw_all, {"-i=1ehz.pdb", "--blocview", "-o=r.pml"},
       "[e] '1ehz.r3d' is not a regular file: refusing to write or remove it"},
  };
  for (const auto& c : cases) {
    if (c.others && !as_root_) continue;  // the folder's owner may replace its own files
    SCOPED_TRACE(c.name);
    const fs::path held = dir_ / c.held;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(held.c_str(), 0666), 0);
    } else {
      put(c.held, "another user's\n");
    }
    fs::permissions(held, c.mode);  // root's, when run as root: another user to the run
    const child_result r = run(c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"1ehz.pdb", c.held})) << "the run wrote before it stopped";
    if (!c.fifo) {
      EXPECT_EQ(test::read_file(held.string()), "another user's\n");
    }
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "1ehz.pdb") fs::remove(e.path());
  }
}

// The user's name is written in place by every writer, as the claim step
// checked it, also by the writers that make their files anew: a task's -o
// and --nts-list-out. An existing file in a folder the run cannot write,
// /dev/null, /dev/stdout and a link the user made (to a file, to the
// run's standard output) are written through, never replaced. Before,
// these writers removed the name and made it again: a link was replaced by
// a file, and the rest were refused only at the write.
TEST_F(OtherUser, EveryWriterWritesTheUsersNameInPlace) {
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "1bna.pdb");
  fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
  const fs::path ro = root_ / "ro";
  fs::create_directory(ro);
  const fs::path kept = ro / "r.txt";
  const fs::path target = root_ / "elsewhere" / "t.txt";
  const std::string report = (root_ / "elsewhere" / "rep.txt").string();
  const fs::perms rw_all = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  const struct {
    const char* name;
    std::vector<std::string> args;  // the name goes after the last
  } writers[] = {
      {"--torsion-file", {"-i=1bna.pdb", "--torsion-file", "-o="}},
      {"--view", {"-i=1bna.pdb", "--view", "-o="}},
      {"--alcfile", {"-i=1bna.pdb", "--alcfile", "-o="}},
      {"--nts-list-out", {"-i=1bna.pdb", "--auxfiles=no", "-o=" + report, "--nts-list-out="}},
  };
  const std::string earlier = "an earlier file\n";
  for (const auto& w : writers)
    for (const std::string& to : {kept.string(), std::string("/dev/null"), std::string("/dev/stdout"),
                                 std::string("link"), std::string("fdlink")}) {
      SCOPED_TRACE(std::string(w.name) + " into " + to);
      fs::permissions(ro, fs::perms::owner_all);
      std::ofstream(kept) << earlier;
      std::ofstream(target) << earlier;
      for (const fs::path& f : {kept, target}) fs::permissions(f, rw_all);
      fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
      fs::create_symlink(target, dir_ / "link");
      fs::create_symlink("/proc/self/fd/1", dir_ / "fdlink");
      std::vector<std::string> args = w.args;
      args.back() += to;
      const child_result r = run(args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(fs::is_symlink(dir_ / "link")) << "the user's link was replaced";
      EXPECT_TRUE(fs::is_symlink(dir_ / "fdlink")) << "the user's link was replaced";
      if (to == kept.string()) {
        const std::string now = test::read_file(kept.string());
        EXPECT_TRUE(!now.empty() && now != earlier) << "not written in place: " << now;
      }
      if (to == "link") {
        EXPECT_NE(test::read_file(target.string()), earlier) << "not written through the link";
      } else {
        EXPECT_EQ(test::read_file(target.string()), earlier);
      }
      if (to == "/dev/stdout" || to == "fdlink") {
        EXPECT_FALSE(r.out.empty()) << "nothing reached standard output";
      }
      std::set<std::string> in_ro;
      for (const auto& e : fs::directory_iterator(ro)) in_ro.insert(e.path().filename().string());
      EXPECT_EQ(in_ro, std::set<std::string>{"r.txt"});
      fs::permissions(ro, fs::perms::owner_all);
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename() != "1bna.pdb") fs::remove_all(e.path());
      fs::remove(report);
    }
}

// An output the user named that the run could not write is refused in the
// claim step, before its first write or removal: a folder under it in a
// run of one structure, a link that leads to no file. Before, the run
// wrote its auxiliary files and --nts-list-out's, then failed.
TEST_F(OtherUser, AUsersOutputThatCannotBeWrittenIsRefusedBeforeTheFirstWrite) {
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "1bna.pdb");
  fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
  const struct {
    const char* name;
    const char* out;
    const char* said;
  } cases[] = {
      {"a folder", "afolder", "[e] cannot write the output file 'afolder': it is a folder"},
      {"a dangling link", "dangling", "[e] cannot write the output file 'dangling': it is a link that leads to no file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(dir_ / "afolder");
    fs::permissions(dir_ / "afolder", fs::perms::all);
    fs::create_symlink("missing/x.txt", dir_ / "dangling");
    const child_result r = run({"-i=1bna.pdb", "--nts-list-out=n.txt", std::string("-o=") + c.out});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"1bna.pdb", "afolder", "dangling"}))
        << "the run wrote or removed before it stopped";
    EXPECT_TRUE(fs::is_empty(dir_ / "afolder"));
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "1bna.pdb") fs::remove_all(e.path());
  }
}

// In a shared sticky folder, a run touches only the program's names it
// writes or removes: another user's file under a name it neither writes
// nor can remove (another list run's numbering, a search's file of the
// other format, an auxiliary file of a run without auxiliary files, one a
// clean-up only removes) is left and the run goes on, a clean-up removing
// the run's user's own; one it makes anew even under --cleanup=no ends the
// run before it writes or removes anything. Before, the first were
// refused, the others met after files were written (or removed).
TEST_F(OtherUser, StickyFolderRunsMeetOnlyTheNamesTheyTouch) {
  fs::copy_file(test::test_data("1ehz.pdb"), dir_ / "1ehz.pdb");
  put("l.txt", "1ehz.pdb\n");
  fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
  const fs::perms rw_all = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  const struct {
    const char* name;
    const char* held;  // another user's file (or a FIFO) under this name
    bool fifo;
    fs::perms mode;    // of the held file
    const char* mine;  // the run's user's own file, or null
    std::vector<std::string> args;
    int status;
    const char* said;  // in the errors of a refused run
  } cases[] = {
      {"a single structure beside a list run's numbering", "PDB-lists.txt", false, rw_all, nullptr,
       {"-i=1ehz.pdb", "--prefix=zz", "-o=r.txt"}, 0, nullptr},
      {"the same without auxiliary files", "PDB-lists.txt", false, rw_all, nullptr,
       {"-i=1ehz.pdb", "--prefix=zz", "--auxfile=no", "-o=r.txt"}, 0, nullptr},
      {"a list run numbers its files there", "PDB-lists.txt", false, rw_all, nullptr, {"--ilist=l.txt", "-o=one:r.txt"}, 1,
       "[e] cannot replace the auxiliary file 'PDB-lists.txt': it belongs to another user in a sticky folder"},
      {"a search in PDB beside the mmCIF of another", "query-with-target.cif", false, rw_all, nullptr,
       {"search", "--query=1ehz.pdb", "--target=1ehz.pdb", "-o=r.txt"}, 0, nullptr},
      {"the pairs alone beside a shared SQL file closed to the run", "vask-sqlite.sql", false,
       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, nullptr,
       {"-i=1ehz.pdb", "--sqlite", "--pair-only", "-o=r.txt"}, 0, nullptr},
      {"no auxiliary files beside another user's", "vask-pairs.pdb", false, rw_all, nullptr,
       {"-i=1ehz.pdb", "--auxfile=no", "-o=r.txt"}, 0, nullptr},
      {"--cleanup=no over another user's file it writes", "vask-stems.pdb", false, rw_all, nullptr,
       {"-i=1ehz.pdb", "--cleanup=no", "-o=r.txt"}, 1,
       "[e] cannot replace the auxiliary file 'vask-stems.pdb': it belongs to another user in a sticky folder"},
      {"--cleanup=no over a FIFO it writes", "vask-stems.pdb", true, rw_all, nullptr, {"-i=1ehz.pdb", "--cleanup=no", "-o=r.txt"},
       1, "[e] 'vask-stems.pdb' is not a regular file: refusing to write or remove it"},
      {"triz --cleanup, another user's file among its own", "triz-dssp.txt", false, rw_all, "triz-baseAA-pairs.pdb",
       {"triz", "--cleanup"}, 0, nullptr},
      // analyze removes an earlier run's files under its names before it
      // analyses, where it can: another user's is left
      {"analyze beside another user's parameter file it only removes", "vask-dsStepPars.txt", false, rw_all,
       "vask-ssStepPars.txt", {"analyze", "-i=1ehz.pdb", "-o=r.txt"}, 0, nullptr},
      {"analyze --rebuild over another user's parameter file it writes", "vask-dsStepPars.txt", false, rw_all,
       nullptr, {"analyze", "-i=1ehz.pdb", "--rebuild", "-o=r.txt"}, 1,
       "[e] cannot replace the auxiliary file 'vask-dsStepPars.txt': it belongs to another user in a sticky folder"},
  };
  const std::string held_text = "another user's\n", mine_text = "the run's user's\n";
  for (const auto& c : cases) {
    if (!c.fifo && !as_root_) continue;  // the folder's owner may replace its own files
    SCOPED_TRACE(c.name);
    const fs::path held = dir_ / c.held;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(held.c_str(), 0666), 0);
    } else {
      put(c.held, held_text);
    }
    fs::permissions(held, c.mode);  // root's, when run as root: another user to the run
    std::set<std::string> before = {"1ehz.pdb", "l.txt", c.held};
    if (c.mine != nullptr) {
      put(c.mine, mine_text);
      if (as_root_) {
        ASSERT_EQ(chown((dir_ / c.mine).c_str(), kOtherUid, kOtherUid), 0);
      }
      before.insert(c.mine);
    }
    const child_result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    if (c.status != 0) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_EQ(names, before) << "the run changed the folder before it stopped";
    } else if (c.args[1] != "--cleanup") {
      EXPECT_TRUE(names.count("r.txt")) << "no report";
    }
    if (!c.fifo) {
      EXPECT_EQ(test::read_file(held.string()), held_text);
    }
    if (c.mine != nullptr && c.status != 0) {
      EXPECT_EQ(test::read_file((dir_ / c.mine).string()), mine_text);
    } else if (c.mine != nullptr) {
      EXPECT_FALSE(fs::exists(dir_ / c.mine)) << "the run left the run's user's own earlier file";
    }
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "1ehz.pdb" && e.path().filename() != "l.txt") fs::remove(e.path());
  }
}

// In a shared sticky folder another user's killed run left its empty lock.
// Readable, it is locked as it is (and stays: it cannot be removed); not
// readable, the run says whose it is and how to get past it. Before, every
// run with that prefix stopped on "Permission denied".
TEST_F(OtherUser, StaleLockOfAnotherUserInASharedFolder) {
  if (!as_root_) GTEST_SKIP() << "needs root: a lock file owned by another user cannot be made otherwise";
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "1bna.pdb");
  fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
  const fs::path lock = dir_ / "vask-lock";
  const struct {
    const char* name;
    fs::perms mode;
    int status;
    const char* said;
  } cases[] = {
      {"readable by all", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
       0, nullptr},
      {"its owner's only", fs::perms::owner_read | fs::perms::owner_write, 1,
       "[e] cannot open the lock file 'vask-lock': Permission denied: it belongs to uid 65533"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream make(lock); }
    ASSERT_EQ(chown(lock.c_str(), kLockOwnerUid, kLockOwnerUid), 0);
    fs::permissions(lock, c.mode);
    const child_result r = run({"-i=1bna.pdb", "-o=r.txt"});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.said != nullptr) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(fs::exists(dir_ / "r.txt"), c.status == 0);
    EXPECT_TRUE(fs::exists(lock));
    EXPECT_EQ(fs::file_size(lock), 0u);
    fs::remove(dir_ / "r.txt");
    fs::remove(lock);
  }
}

}  // namespace
}  // namespace vask::bad_input
