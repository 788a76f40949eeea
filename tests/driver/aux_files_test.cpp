// The auxiliary-file table and the per-structure pipeline end to end: report
// header, the nucleotide check and the early ends of a single-file run.
#include "driver/aux_files.hpp"
#include "driver/report.hpp"
#include "files/run_start.hpp"
#include "modeling/mutation.hpp"
#include "pairing/plane.hpp"
#include "schematics/alchemy_schematic.hpp"
#include "structure/struct_mol.hpp"
#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "files/own_names.hpp"
#include "support/settings.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <vector>

namespace vask {
namespace {

namespace fs = std::filesystem;

// Runs each test inside a fresh temporary folder.
class AuxFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    start_run("belqo-vask");
    std::string tmpl = (fs::temp_directory_path() / "vask-aux-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void touch(const std::string& name, const std::string& text = "x\n") {
    std::ofstream(name) << text;
  }
  fs::path dir_, old_;
};

TEST(AuxFileName, prefix_suffix_and_cif_twin) {
  start_run("belqo-vask");
  EXPECT_EQ(prefixed_name("pairs.pdb"), "vask-pairs.pdb");
  // taken whole, never cut: a name too long is refused when claimed
  const std::string prefix = "d/" + std::string(300, 'p');
  mutable_gvars().prefix = prefix;
  EXPECT_EQ(prefixed_name("nts.txt"), prefix + "-nts.txt");
  EXPECT_EQ(ensemble_file_name("stems.pdb"), prefix + "-stems.pdb");
  mutable_gvars().output_format = 2;
  EXPECT_EQ(ensemble_file_name("stems.pdb"), prefix + "-stems.cif");
  mutable_gvars().output_format = 1;
  EXPECT_EQ(cif_twin("abc-pairs.pdb"), "abc-pairs.cif");
  EXPECT_EQ(cif_twin("1abc.pdb-torsions.txt"), "");  // only a trailing ".pdb"
  EXPECT_EQ(cif_twin("1abc.pdb-pairs.pdb"), "1abc.pdb-pairs.cif");
  EXPECT_STREQ(own_names_table[0].name, "pairs.pdb");
  EXPECT_STREQ(own_names_table[kListedFiles - 1].description, "base helical parameters for rebuilding");
}

// Two entries of one plan under one name: the second file would overwrite
// the first without a word, so the run stops before it begins; spelt apart
// or claimed as two kinds of file, the claims refuse them as one file.
TEST_F(AuxFiles, a_plan_naming_one_file_twice_is_refused) {
  fs::create_directory("sub");
  const struct {
    std::vector<std::pair<const char*, std::string>> own;
    std::string said;
  } cases[] = {
      {{{"frames file", "f.dat"}, {"frames file", "g.dat"}, {"frames file", "f.dat"}},
       "[e] the frames file 'f.dat' is planned twice: two files of this run would share its name\n"},
      {{{"frames file", "f.dat"}, {"frames file", "sub/../f.dat"}},
       "[e] the frames file and the frames file are the same file 'sub/../f.dat'\n"},
      {{{"frames file", "f.dat"}, {"score file", "f.dat"}},
       "[e] the frames file and the score file are the same file 'f.dat'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    forget_claims();
    run_claims plan;
    for (const auto& [what, name] : c.own) plan.own(what, name);
    EXPECT_EQ(test::fatal_message([&] { plan.claim(); }), c.said);
  }
  forget_claims();
  EXPECT_FALSE(fs::exists("f.dat"));
}

// The claim step plans every file from the settings: once it ends they are
// sealed, and a change is an error of the program until the next run starts.
TEST_F(AuxFiles, the_claim_step_seals_the_settings) {
  mutable_gvars().auxfiles = 1;
  end_claim_step();
  EXPECT_EQ(test::fatal_message([] { mutable_gvars().auxfiles = 0; }),
            "[e] internal error: the settings are changed after the claim step ended\n");
  EXPECT_EQ(Gvars.auxfiles, 1);
  start_run("belqo-vask");
  mutable_gvars().auxfiles = 0;
  EXPECT_EQ(Gvars.auxfiles, 0);
}

// The clean-up removes what the claim step planned as leftovers: none under
// --cleanup=no, the names of each run's clean-up by default.
TEST_F(AuxFiles, clean_up_setting_zero_keeps_everything) {
  touch("vask-pairs.pdb");
  for (const long cleanup : {0L, -1L}) {
    forget_claims();
    mutable_gvars().cleanup = cleanup;
    run_descriptor run;
    run.writes.cleanup = cleanup;
    claim_auxiliary_removals(leftover_auxiliary_names(run));
    delete_common_files();
    EXPECT_EQ(fs::exists("vask-pairs.pdb"), cleanup == 0);
  }
  forget_claims();
}

TEST_F(AuxFiles, collect_lists_present_files_in_table_order_and_drops_empty_ones) {
  mutable_gvars().prefix = "abc";
  // the run's plan: what is not in it (a user's output under such a name) is not listed
  const test::planned_files plan({"abc-torsions.txt", "abc-pairs.cif", "abc-hairpins.pdb", "abc-bulges.pdb",
                                  "abc-stems.pdb"});
  auto made = [](const std::string& name, const std::string& text) {
    FILE* fp = create_file(name);  // as the run makes its files
    std::fputs(text.c_str(), fp);
    close_file(fp);
  };
  made("abc-torsions.txt", "x\n");
  made("abc-pairs.cif", "x\n");  // mmCIF form of the first row
  touch("abc-hairpins.pdb");  // an earlier run's file, kept by --cleanup=no: not this run's
  touch("abc-bulges.pdb");    // another, written again by this run as a plain file
  mutable_gvars().cleanup = 0;
  delete_common_files();  // notes what is there
  mutable_gvars().cleanup = -1;
  made("abc-stems.pdb", "");      // empty: removed, not listed
  touch("vask-hairpins.pdb");     // another prefix
  touch("abc-junctions.pdb");     // not planned: another role's file under an own name
  {
    std::ofstream again("abc-bulges.pdb", std::ios::app);
    again << "more\n";
  }
  std::vector<long> rows;
  std::vector<std::string> names;
  EXPECT_EQ(collect_auxfiles(rows, names), 3);
  EXPECT_EQ(rows, (std::vector<long>{0, 19, 27}));
  EXPECT_EQ(names, (std::vector<std::string>{"abc-pairs.cif", "abc-bulges.pdb", "abc-torsions.txt"}));
  EXPECT_FALSE(fs::exists("abc-stems.pdb"));
  EXPECT_TRUE(fs::exists("abc-hairpins.pdb"));
  EXPECT_TRUE(fs::exists("vask-hairpins.pdb"));
  EXPECT_TRUE(fs::exists("abc-junctions.pdb"));
}

// Whether the name is one of the table's under the prefix: a row's name, or
// a listed coordinate ensemble's mmCIF twin.
bool table_name(const std::string& name, const std::string& prefix) {
  for (const own_name& row : own_names_table) {
    const std::string own = row.prefixed ? prefix + "-" + row.name : row.name;
    if (name == own || (row.listed && name == cif_twin(own))) return true;
  }
  return false;
}

// triz's own names: the table's, and the per-contact model files of the
// writer's rule (one or two base letters, or "stacks" for a side chain that
// stacks on bases, a dash, a standard amino acid in lower case).
bool triz_name(const std::string& name) {
  static const std::regex contact(
      "([ACGTUP]{1,2}-(ala|val|phe|pro|met|ile|leu|asp|glu|lys|arg|ser|thr|tyr|his|cys|asn|gln|trp|gly)|"
      "stacks-(arg|phe|tyr|trp|his|asn|asp|gln|glu))\\.pdb");
  return table_name(name, "triz") || std::regex_match(name, contact);
}

// Every name a clean-up removes is one of the program's own: a name outside
// the table in a removal list would remove a user's file of that name with
// status 0. Each command runs here in this process, in a folder holding a
// file under every name of the table (each branch of the clean-up is then
// taken), and the file layer tells the test every removal it is asked for.
// A run whose writers remove names first (the debug files, the Alchemy
// pieces, the valid-mutation list) removes each name of its plan, and
// nothing but those and its clean-up's names.
TEST_F(AuxFiles, every_clean_up_removes_the_programs_own_names_only) {
  fs::copy_file(test::test_data("1bna.pdb"), "x.pdb");
  struct clean_up {
    const char* what;
    std::vector<std::string> args;
    std::string prefix;
    bool triz = false;
    // the names the run's writers remove, by its plan (with the default settings)
    std::vector<std::string> (*planned)() = nullptr;
    bool cleans_up = false;  // with the main command's clean-up before the analysis
  };
  const auto main_clean_up = [] {
    std::vector<std::string> names = removed_names(removed_by::each_run, false);
    for (std::string& name : removed_names(removed_by::each_run, true)) names.push_back(std::move(name));
    return names;
  };
  const clean_up cases[] = {
      {"the main command's, before a run", {"-i=x.pdb", "-o=o.txt"}, "vask"},
      {"--cleanup", {"--cleanup"}, "vask"},
      {"--cleanup of another prefix", {"--cleanup", "--prefix=abc"}, "abc"},
      {"triz --cleanup", {"triz", "--cleanup"}, "triz", true},
      // a search has no clean-up of its own (its fixed names go with
      // --cleanup): any removal it comes to make is checked too
      {"a search", {"search", "--query=x.pdb", "--target=x.pdb", "-o=o.txt"}, "search"},
      {"--debug in mmCIF output", {"-i=x.pdb", "--debug", "--cif-output", "-o=o.txt"}, "vask", false,
       [] { return plane_contact_debug_files(true, 2); }, true},
      // a one-shot task: no clean-up
      {"--alcfile, one piece selected", {"-i=x.pdb", "--alcfile=block", "-o=o.alc"}, "vask", false,
       [] { return plan_alc_files().names(); }},
      {"mutate, no entry accepted", {"mutate", "-i=x.pdb", "--entry=num=1", "-o=m.pdb"}, "vask", false, [] {
         mutate_settings s;
         s.entries = "num=1";
         return std::vector<std::string>{plan_mutate_files(s, {}).valid};
       }},
  };
  std::mutex seen_lock;
  std::vector<std::string> removed;
  observe_removals([&](const std::string& name) {
    const std::lock_guard<std::mutex> hold(seen_lock);
    removed.push_back(name);
  });
  struct stop_observing {
    ~stop_observing() { observe_removals(nullptr); }  // also when the test ends early
  } stop;
  for (const clean_up& c : cases) {
    SCOPED_TRACE(c.what);
    for (const own_name& row : own_names_table)
      if (!row.lock) touch(row.prefixed ? c.prefix + "-" + row.name : row.name);
    start_run("belqo-vask");
    const std::vector<std::string> planned = c.planned != nullptr ? c.planned() : std::vector<std::string>{};
    std::set<std::string> plan;  // the run's removals, where its writers remove names
    if (c.planned != nullptr) {
      for (const std::string& name : planned) {
        touch(name);  // the mmCIF names too
        plan.insert(name);
      }
      if (c.cleans_up)
        for (const std::string& name : main_clean_up()) plan.insert(name);
    }
    removed.clear();
    std::vector<std::string> words{"belqo-vask"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    words.emplace_back("--run-log=run.log");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    EXPECT_EQ(run_main(static_cast<int>(argv.size()), argv.data()), 0) << test::read_file("run.log");
    const auto seen = [&](const std::string& name) {
      return std::find(removed.begin(), removed.end(), name) != removed.end();
    };
    if (c.planned != nullptr) {
      for (const std::string& name : removed) EXPECT_EQ(plan.count(name), 1u) << name << " is not in the run's plan";
      for (const std::string& name : planned) EXPECT_TRUE(seen(name)) << name << " was planned, not removed";
      continue;
    }
    for (const std::string& name : removed)
      EXPECT_TRUE(c.triz ? triz_name(name) : table_name(name, c.prefix)) << name << " is no name of the program's";
    // the clean-up was seen, its fixed names with the prefixed ones
    if (c.args.front() != "search") {
      EXPECT_TRUE(seen(c.prefix + "-pairs.pdb"));
      if (!c.triz) {
        EXPECT_TRUE(seen("vask-composite.pdb"));
      }
    }
  }
  start_run("belqo-vask");
}

// ---------------------------------------------------------------------------
// The per-structure pipeline

struct exe_result {
  int status = -1;
  std::string out, err;
};

// Runs the executable in a fresh temporary folder holding copies of the given
// test-data files.
class PipelineExe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vask-pipeline-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void copy_data(const std::string& name) {
    fs::copy_file(test::test_data(name), dir_ / name);
  }
  exe_result run(const std::string& args, const std::string& env = "") {
    std::string cmd = "cd '" + dir_.string() + "' && " + env + " '" VASK_EXE "' " + args +
                      " >stdout.txt 2>stderr.txt";
    int rc = std::system(cmd.c_str());
    exe_result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = test::read_file((dir_ / "stdout.txt").string());
    r.err = test::read_file((dir_ / "stderr.txt").string());
    return r;
  }
  fs::path dir_;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(PipelineExe, header_of_1ehz) {
  copy_data("1ehz.pdb");
  exe_result r = run("-i=1ehz.pdb");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string stars(76, '*');
  EXPECT_EQ(r.out.rfind(stars + "\nbelqo-vask", 0), 0u) << r.out;
  EXPECT_TRUE(has(r.out, "\n" + stars + "\nNote: By default, each nucleotide is identified by "
                         "chainId.name#. So a\n"));
  EXPECT_TRUE(has(r.out, "    Questions and suggestions are *always* welcome on the ORMO "
                         "Forum.\n\nCommand: belqo-vask -i=1ehz.pdb\nDate and time: "));
  EXPECT_TRUE(has(r.out, "File name: 1ehz.pdb\n"
                         "    no. of DNA/RNA chains: 1 [A=76]\n"
                         "    no. of nucleotides:    76\n"
                         "    no. of atoms:          1821\n"
                         "    no. of waters:         160\n"
                         "    no. of metals:         9 [Mg=6,Mn=3]\n"))
      << r.out;
  EXPECT_TRUE(has(r.err, "\nProcessing file '1ehz.pdb'\n"));
  EXPECT_TRUE(has(r.err, "    total number of nucleotides: 76\n"));
}

TEST_F(PipelineExe, command_echo_lists_changed_settings) {
  copy_data("1ehz.pdb");
  exe_result r = run("-i=1ehz.pdb --nt-cutoff=0.3 --prefix=abc -o=out.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string out = test::read_file((dir_ / "out.txt").string());
  EXPECT_TRUE(has(out, "Command: belqo-vask -i=1ehz.pdb --prefix=abc --nt-cutoff=0.3 -o=out.txt\n"))
      << out;
}

TEST_F(PipelineExe, protein_ends_with_no_nucleotides_found) {
  copy_data("1ubq.pdb");
  exe_result r = run("-i=1ubq.pdb");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "    no. of nucleotides:    0\n"));
  EXPECT_EQ(r.out.substr(r.out.size() - 22), "\nno nucleotides found\n");
  // no banner for a structure without nucleotides
  EXPECT_EQ(r.out.rfind(std::string(76, '*') + "\nNote:", 0), 0u);
  // written to a file, the message also goes to the run log
  r = run("-i=1ubq.pdb -o=out.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.err, "\nno nucleotides found\n"));
}

TEST_F(PipelineExe, a_file_without_atoms_is_an_error) {
  std::ofstream(dir_ / "notes.txt") << "These are notes,\nnot coordinates.\n";
  exe_result r = run("-i=notes.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "[e] no ATOM/HETATM records found in 'notes.txt'\n")) << r.err;
  EXPECT_EQ(r.out, "");
}

// An output whose folder is missing (or is a file) stops the run before any
// analysis, naming the folder: single runs, lists with one report each or
// all in one file, and the list outputs.
TEST_F(PipelineExe, output_folders_are_checked_before_the_analysis) {
  copy_data("1ehz.pdb");
  std::ofstream(dir_ / "files.txt") << "1ehz.pdb\n";
  std::ofstream(dir_ / "plain") << "a file\n";
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"-i=1ehz.pdb -o=nodir/x.txt",
       "[e] cannot write the output file 'nodir/x.txt': the folder 'nodir' does not exist\n"},
      {"--ilist=files.txt -o=out/", "[e] cannot write the reports 'out/<name>': the folder 'out' does not exist\n"},
      {"--ilist=files.txt -o=one:no/all.txt",
       "[e] cannot write the output file 'no/all.txt': the folder 'no' does not exist\n"},
      {"-i=1ehz.pdb -o=plain/x.txt", "[e] cannot write the output file 'plain/x.txt': 'plain' is not a folder\n"},
      {"-i=1ehz.pdb -o=x.txt --pair-list-out=a/b/pairs.txt",
       "[e] cannot write the pair-list output 'a/b/pairs.txt': the folder 'a/b' does not exist\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    exe_result r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_FALSE(has(r.err, "Processing")) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "vask-pairs.pdb"));
  }
  // with the folder there, the list writes its report into it
  fs::create_directory(dir_ / "out");
  exe_result r = run("--ilist=files.txt -o=out/");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "1ehz.out"));
}

// A list's -o starts the name of each structure's report: a stream named
// there made files "-1ehz.out" and wrote nothing to the stream, and a device
// or a descriptor's name files such as "/dev/null1ehz.out" in /dev (as root).
// Refused before the first structure, pointing to -o=one:, which writes them
// all there; without -o the reports keep their names after "stdout".
TEST_F(PipelineExe, a_list_names_its_reports_after_o_never_after_a_stream) {
  copy_data("1ehz.pdb");
  copy_data("1bna.pdb");
  std::ofstream(dir_ / "files.txt") << "1ehz.pdb\n1bna.pdb\n";
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_)) found.insert(e.path().filename().string());
    return found;
  };
  std::set<std::string> before = names();
  before.insert({"stdout.txt", "stderr.txt"});
  for (const char* stream : {"-", "stdout", "stderr"}) {
    SCOPED_TRACE(stream);
    exe_result r = run(std::string("--ilist=files.txt -o=") + stream);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, std::string("[e] -o=") + stream + " names a stream, not the start of the report files "
                           "of a list: -o=one:" + stream + " writes every report there\n")) << r.err;
    EXPECT_FALSE(has(r.err, "Processing")) << r.err;
    EXPECT_EQ(names(), before);
  }
  // devices and descriptors by name, by a link to one or to their folder,
  // and a FIFO here: each refused by what it is
  fs::create_directory_symlink("/dev", dir_ / "devs");
  fs::create_symlink("/dev/null", dir_ / "nul");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  before.insert({"devs", "nul", "fifo"});
  for (const char* device : {"/dev/null", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "devs/r-", "nul", "fifo"}) {
    SCOPED_TRACE(device);
    exe_result r = run(std::string("--ilist=files.txt -o=") + device);
    // what a run let through would have made, outside this folder too
    for (const char* base : {"1ehz.out", "1bna.out"}) {
      std::error_code ec;
      const std::string made = device + std::string(base);
      fs::remove(made.starts_with("/") ? fs::path(made) : dir_ / made, ec);
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, std::string("[e] -o=") + device + " names a stream or a device, not the start of the "
                           "report files of a list: -o=one:" + device + " writes every report there\n")) << r.err;
    EXPECT_FALSE(has(r.err, "Processing")) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(names(), before);
  }
  exe_result r = run("--ilist=files.txt -o=one:-");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "<model id=\"1ehz\">\n") && has(r.out, "<model id=\"1bna\">\n")) << r.out.substr(0, 500);
  r = run("--ilist=files.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "stdout1ehz.out") && fs::exists(dir_ / "stdout1bna.out"));
}

// After rebuild, mutate, a list run and an SQL run, --cleanup leaves the
// folder as the user made it: inputs and the named outputs, nothing else of
// the program's (no run leaves its lock file behind either).
TEST_F(PipelineExe, cleanup_leaves_only_the_users_files) {
  copy_data("1bna.pdb");
  copy_data("1ehz.pdb");
  std::ofstream(dir_ / "files.txt") << "1ehz.pdb\n";
  const char* runs[] = {"analyze -i=1bna.pdb --rebuild -o=a.txt",
                        "rebuild --par-file=vask-dsStepPars.txt -o=r.pdb",
                        "mutate -i=1bna.pdb --entry='chain=B name=DT num=19 to=DC' -o=m.pdb",
                        "--ilist=files.txt -o=one:all.txt",
                        "-i=1ehz.pdb --sqlite=schema -o=s.txt"};
  for (const char* args : runs) {
    exe_result r = run(args);
    ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
  }
  for (const char* left : {"vask-frames.txt", "vask-rebuildPars.txt", "PDB-lists.txt", "valid-mutations.dat",
                           "vask-sqlite.sql"})
    EXPECT_TRUE(fs::exists(dir_ / left)) << left << " was not written: the test no longer covers it";
  exe_result r = run("--cleanup");
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(dir_)) found.insert(e.path().filename().string());
  const std::set<std::string> users = {"1bna.pdb", "1ehz.pdb", "files.txt", "a.txt", "r.pdb", "m.pdb",
                                       "all.txt", "s.txt", "stdout.txt", "stderr.txt"};
  EXPECT_EQ(found, users);
}

// The pairs of a pair list, "nt1 nt2" a line: what reading it back takes.
std::string listed_pairs(const std::string& list) {
  std::istringstream in(list);
  std::string line, pairs;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) continue;
    std::istringstream words(line);
    std::string a, b;
    words >> a >> b;
    pairs += a + " " + b + "\n";
  }
  return pairs;
}

long count_lines(const std::string& text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); }

// The pair finder and the step finder leave their files to the command that
// ran them: every command shape that finds pairs writes the pair list, and
// every one that finds steps the steps' data, where its plan has them, and
// never one its plan has not (an internal error once). A list read back
// gives the same pairs; the steps' data is made anew by each run with
// --ss-par=write and added to with =append. --pair-list-out naming the
// command's own pair list (as "./" names it too) is the user's list, written
// once, not the same file claimed twice. (A list run's is gathered: see
// a_list_gathers_its_pair_list_and_leaves_out_what_one_structure_makes.)
TEST_F(PipelineExe, every_command_that_finds_pairs_or_steps_writes_their_files_as_planned) {
  for (const char* name : {"1ehz.pdb", "1bna.pdb", "2koc.pdb", "1a73-assembly-1.cif"}) copy_data(name);
  fs::copy_file(test::test_data("1a73-assembly-1.cif"), dir_ / "site.cif");
  std::ofstream(dir_ / "list.txt") << "1ehz.pdb\n1bna.pdb\n";
  const std::string mutation = "mutate -i=1bna.pdb --entry='chain=B name=DT num=19 to=DC'";
  const struct {
    std::string args;
    const char* list;       // the pair list written
    const char* structure;  // whose pairs it lists
  } lists[] = {
      {"-i=1ehz.pdb --pair-list -o=o.txt", "vask-pairs.txt", "1ehz.pdb"},
      {"-i=1ehz.pdb --pair-list --auxfile=no --cleanup=no -o=o.txt", "vask-pairs.txt", "1ehz.pdb"},
      {"-i=2koc.pdb --nmr --pair-list -o=o.txt", "vask-pairs.txt", "2koc.pdb"},
      {"-i=1ehz.pdb --alc-file=pair --pair-list -o=x.alc", "vask-pairs.txt", "1ehz.pdb"},
      {"-i=1ehz.pdb --block-file=pair --pair-list -o=b.r3d", "vask-pairs.txt", "1ehz.pdb"},
      {"triz -i=1a73-assembly-1.cif --pair-list -o=t.out", "triz-pairs.txt", "1a73-assembly-1.cif"},
      {"triz -i=1a73-assembly-1.cif --pair-list-out=pl.txt -o=t.out", "pl.txt", "1a73-assembly-1.cif"},
      {mutation + " --pair-list -o=m.pdb", "vask-pairs.txt", "1bna.pdb"},
      {"search --query=1bna.pdb --target=1bna.pdb --pair-list -o=s.out", "search-pairs.txt", "1bna.pdb"},
      {"project -i=1ehz.pdb --id-name=gu-pair --pair-list -o=gu.csv", "vask-pairs.txt", "1ehz.pdb"},
      {"composite --bind=5:site.cif --seq='(ACGT)6' --pair-list -o=c.pdb", "vask-pairs.txt", "site.cif"},
      // the user's output under the name of the command's own list
      {"triz -i=1a73-assembly-1.cif --pair-list-out=triz-pairs.txt -o=t.out", "triz-pairs.txt", "1a73-assembly-1.cif"},
      {mutation + " --pair-list-out=vask-pairs.txt -o=m.pdb", "vask-pairs.txt", "1bna.pdb"},
      {"search --query=1bna.pdb --target=1bna.pdb --pair-list-out=search-pairs.txt -o=s.out", "search-pairs.txt",
       "1bna.pdb"},
      {"project -i=1ehz.pdb --id-name=gu-pair --pair-list-out=vask-pairs.txt -o=gu.csv", "vask-pairs.txt",
       "1ehz.pdb"},
      {"composite --bind=5:site.cif --seq='(ACGT)6' --pair-list-out=vask-pairs.txt -o=c.pdb", "vask-pairs.txt",
       "site.cif"},
      {"-i=1ehz.pdb --alc-file=pair --pair-list-out=vask-pairs.txt -o=x.alc", "vask-pairs.txt", "1ehz.pdb"},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.args);
    fs::remove(dir_ / c.list);
    const exe_result r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.err, "internal error")) << r.err;
    const std::string list = test::read_file((dir_ / c.list).string());
    if (!list.starts_with("# ")) {
      ADD_FAILURE() << c.list << " holds: " << list.substr(0, 200);
      continue;
    }
    // read back: the copy under the default name of another prefix lists the same pairs
    fs::copy_file(dir_ / c.list, dir_ / "given.txt", fs::copy_options::overwrite_existing);
    fs::remove(dir_ / "back-pairs.txt");
    const exe_result back = run(std::string("-i=") + c.structure + " --pair-list-inp=given.txt --prefix=back -o=back.out");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(listed_pairs(test::read_file((dir_ / "back-pairs.txt").string())), listed_pairs(list));
  }
  const struct {
    std::string args;
    bool appended;
  } steps[] = {
      {"-i=1ehz.pdb --ss-par=write --experimental -o=o.txt", false},
      {"-i=1ehz.pdb --ss-par=append --experimental -o=o.txt", true},
      {"--ilist=list.txt --ss-par=write --experimental -o=rep-", false},
      {"-i=2koc.pdb --nmr --ss-par=write --experimental -o=o.txt", false},
      {"-i=2koc.pdb --nmr --ss-par=append --experimental -o=o.txt", true},
      {mutation + " --ss-par=write --experimental -o=m.pdb", false},
      {mutation + " --ss-par=append --experimental -o=m.pdb", true},
      {"search --query=1bna.pdb --target=1bna.pdb --single --ss-par=append --experimental -o=s.out", true},
      {"project -i=1ehz.pdb --id-name=c2 --ss-par=write --experimental -o=c2.csv", false},
  };
  for (const auto& c : steps) {
    SCOPED_TRACE(c.args);
    fs::remove(dir_ / "splay-data.txt");
    long first = 0;
    for (int turn = 1; turn <= 2; ++turn) {
      const exe_result r = run(c.args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_FALSE(has(r.err, "internal error")) << r.err;
      const std::string data = test::read_file((dir_ / "splay-data.txt").string());
      EXPECT_TRUE(has(data, " ssZp=")) << data.substr(0, 200);
      if (turn == 1) {
        first = count_lines(data);
      } else {
        EXPECT_EQ(count_lines(data), c.appended ? 2 * first : first);
      }
    }
  }
  // shapes whose plan writes no pair ensemble: an earlier run's is removed
  // or left, never written, and no file of the finders ends in an internal error
  const char* unplanned[] = {"-i=1ehz.pdb --auxfile=no -o=o.txt",
                             "-i=2koc.pdb --nmr --bonds-file --pair-list --ss-par=write --experimental -o=o.txt"};
  for (const char* args : unplanned) {
    SCOPED_TRACE(args);
    std::ofstream(dir_ / "vask-pairs.pdb") << "an earlier run's\n";
    const exe_result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.err, "internal error")) << r.err;
    if (fs::exists(dir_ / "vask-pairs.pdb")) {
      EXPECT_EQ(test::read_file((dir_ / "vask-pairs.pdb").string()), "an earlier run's\n");
    }
  }
}

// The longest prefix the main command takes, in mmCIF output, with the
// options that write the most files: every file a run writes was claimed
// (else the run ends with an internal error) and is named as the table names
// it, so the report lists each one; the coordinate ensembles are ".cif".
TEST_F(PipelineExe, a_long_prefix_in_mmcif_output_writes_the_names_of_the_table) {
  size_t longest = 0;
  for (const own_name& row : own_names_table)
    if (row.prefixed) longest = std::max(longest, std::string_view(row.name).size());
  const std::string prefix(255 - 1 - longest, 'p');
  copy_data("1ehz.pdb");
  std::ofstream(dir_ / "2hy9.cif") << test::read_file(test::test_data("2hy9.cif"));
  copy_data("1bna.pdb");
  const std::set<std::string> kept = {"1ehz.pdb", "2hy9.cif", "1bna.pdb", "stdout.txt", "stderr.txt"};
  // each run: its arguments, its report (listing the files) or the files it writes besides it
  const struct {
    const char* args;
    bool listed;
    std::set<std::string> written;  // suffixes after "<prefix>-", or whole names with a '.' first
  } runs[] = {
      {"-i=1ehz.pdb --summary --helix-axis --simple-junction --more=9 --po4 --water -o=out.txt", true, {}},
      {"-i=2hy9.cif --g4=list,curves,pymol,helix,stem --metal -o=out.txt", true, {}},
      {"-i=1ehz.pdb --view -o=v.cif", false, {"viewV.cif", "viewH.cif", "viewT.cif", "rotmat.txt", ".v.cif"}},
      {"mutate -i=1bna.pdb --entry='chain=B name=DT num=19 to=DC' -o=m.cif", false,
       {"pairs.cif", ".valid-mutations.dat", ".m.cif"}},
  };
  for (const auto& run_case : runs) {
    SCOPED_TRACE(run_case.args);
    for (const auto& e : fs::directory_iterator(dir_))
      if (!kept.count(e.path().filename().string())) fs::remove(e.path());
    exe_result r = run(std::string(run_case.args) + " --cif-output --prefix=" + prefix);
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (!kept.count(name) && name != "out.txt") written.insert(name);
    }
    std::set<std::string> expected;
    if (run_case.listed) {
      // the listing: "   N <name> -- <description>"
      std::istringstream in(test::read_file((dir_ / "out.txt").string()));
      for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        long k = 0;
        std::string name, dashes;
        if (words >> k >> name >> dashes && dashes == "--" && name.rfind(prefix + "-", 0) == 0) expected.insert(name);
      }
      EXPECT_TRUE(expected.count(prefix + "-pairs.cif")) << "the run no longer writes the pairs' ensemble";
      EXPECT_GE(expected.size(), 15u);
    } else {
      for (const std::string& name : run_case.written)
        expected.insert(name[0] == '.' ? name.substr(1) : prefix + "-" + name);
    }
    EXPECT_EQ(written, expected);
  }
}

TEST_F(PipelineExe, server_cap_limits_the_nucleotides) {
  copy_data("1ehz.pdb");
  exe_result r = run("-i=1ehz.pdb --server=50");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "\ntoo many nucleotides (76 > 50)\n")) << r.out;
}

TEST_F(PipelineExe, data_files_replace_the_built_in_tables) {
  copy_data("1ehz.pdb");
  for (const char* f : {"elements.dat", "atomlist.dat", "baselist.dat"})
    fs::copy_file(fs::path(VASK_TEST_DATA) / "../../data/config" / f, dir_ / f);
  for (const auto& f : fs::directory_iterator(fs::path(VASK_TEST_DATA) / "../../data/standard_frames"))
    fs::copy_file(f.path(), dir_ / f.path().filename());
  exe_result r = run("-i=1ehz.pdb --stand-alone=off");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "    no. of nucleotides:    76\n"));
  EXPECT_TRUE(has(r.out, "    no. of metals:         9 [Mg=6,Mn=3]\n"));
  fs::remove(dir_ / "elements.dat");
  r = run("-i=1ehz.pdb --stand-alone=off", "env -u BELQO_VASK");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "[elements.dat]")) << r.err;
}

// The verdict on a structure's nucleotide count and what the report and run
// log get when it is unfit. Without a stream nothing is judged.
TEST(CheckNts, verdict_report_and_log) {
  const struct {
    long nts, cap, json;
    bool stream;
    const char* output;
    bool fit;
    const char *report, *log;
  } cases[] = {
      {0, 0, 0, false, "stdout", true, "", ""},
      {0, 0, 0, true, "stdout", false, "\nno nucleotides found\n", ""},
      {0, 0, 1, true, "stdout", false, "\"warning\":\"no nucleotides found\"}", ""},
      {0, 0, 0, true, "out.txt", false, "\nno nucleotides found\n", "\nno nucleotides found\n"},
      {76, 0, 0, true, "stdout", true, "", ""},
      {76, 76, 0, true, "stdout", true, "", ""},
      {76, 50, 0, true, "stdout", false, "\ntoo many nucleotides (76 > 50)\n", ""},
      {76, 50, 1, true, "out.json", false, "\"warning\":\"too many nucleotides (76 > 50)\"}",
       "\ntoo many nucleotides (76 > 50)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nts) + " nts, cap " + std::to_string(c.cap) + ", json " + std::to_string(c.json) +
                 ", " + c.output);
    mutable_gvars() = gvars_rec{};
    mutable_gvars().server_cap = c.cap;
    mutable_gvars().json = c.json;
    struct_mol mol;
    mol.num_nts = c.nts;
    test::log_capture log;
    FILE* fp = c.stream ? test::open_tmpfile() : nullptr;
    EXPECT_EQ(check_nts(fp, c.output, mol), c.fit);
    EXPECT_EQ(test::read_stream(fp), c.report);
    EXPECT_EQ(log.text(), c.log);
    if (fp) std::fclose(fp);
  }
  mutable_gvars() = gvars_rec{};
}

}  // namespace
}  // namespace vask

namespace vask {
namespace {

// The files of the folder with the prefix "vask-".
std::set<std::string> own_files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("vask-", 0) == 0) names.insert(e.path().filename().string());
  return names;
}

// The atoms of a PDB file twice, as two models of an ensemble.
void write_two_models(const fs::path& from, const fs::path& to) {
  std::string atoms;
  std::istringstream in(test::read_file(from.string()));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0) atoms += line + "\n";
  std::ofstream(to) << "MODEL        1\n" << atoms << "ENDMDL\nMODEL        2\n" << atoms << "ENDMDL\nEND\n";
}

// Every row the analysis writes as the structure decides (own_writer::analysis)
// is written by a plain run on a structure of tests/data: a row no run writes
// is an earlier release's name (own_writer::none), or one an option asks for.
TEST_F(PipelineExe, every_row_of_the_analysis_is_written_by_a_plain_run) {
  const struct {
    const char* row;
    const char* structure;
  } written[] = {
      {"multiplets.pdb", "1ehz.pdb"},  {"stems.pdb", "1ehz.pdb"},      {"helices.pdb", "1ehz.pdb"},
      {"hairpins.pdb", "1ehz.pdb"},    {"bulges.pdb", "1gid.pdb"},     {"iloops.pdb", "1gid.pdb"},
      {"junctions.pdb", "1ehz.pdb"},   {"2ndstrs.bpseq", "1ehz.pdb"},  {"2ndstrs.ct", "1ehz.pdb"},
      {"2ndstrs.dbn", "1ehz.pdb"},     {"torsions.txt", "1ehz.pdb"},   {"splays.pdb", "1ehz.pdb"},
      {"Aminors.pdb", "1gid.pdb"},     {"Kturns.pdb", "4gxy.pdb"},     {"stacks.pdb", "1ehz.pdb"},
      {"atom2bases.pdb", "1ehz.pdb"},
  };
  // no structure of tests/data holds an i-motif (hemiprotonated C-C+ pairs)
  const std::set<std::string> without_fixture = {"imotifs.pdb"};
  std::map<std::string, std::set<std::string>> by_structure;
  for (const auto& w : written) by_structure[w.structure].insert(std::string("vask-") + w.row);
  for (const own_name& row : own_names_table) {
    if (row.writer != own_writer::analysis) continue;
    const bool in_table = std::any_of(std::begin(written), std::end(written),
                                      [&](const auto& w) { return std::string_view(w.row) == row.name; });
    EXPECT_TRUE(in_table || without_fixture.count(row.name) != 0)
        << row.name << ": no plain run on a structure of tests/data is known to write it";
  }
  for (const auto& [structure, rows] : by_structure) {
    SCOPED_TRACE(structure);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    copy_data(structure);
    const exe_result r = run("-i=" + structure + " -o=out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::set<std::string> made = own_files_in(dir_);
    for (const std::string& name : rows) EXPECT_EQ(made.count(name), 1u) << name;
  }
}

// The rows only an option writes, each run with its option on a structure
// that has content for it: written by a plain run, and by no run that writes
// no auxiliary files (--auxfile=no, with or without the clean-up, a list, an
// ensemble), which ends as it does alone. Before, the metals' and the
// simplified junctions' writers tested their option alone: "[e] internal
// error: 'vask-metals.pdb' is opened for writing without having been
// claimed" under --auxfile=no --cleanup=no, and a list or an ensemble wrote
// them too.
TEST_F(PipelineExe, rows_an_option_writes_follow_the_auxiliary_files) {
  const struct {
    const char* option;
    const char* structure;
    std::vector<std::string> rows;
  } cases[] = {
      {"--metal", "1ehz.pdb", {"metals.pdb"}},
      {"--simple-junction", "1ehz.pdb", {"simplifiedJcts.pdb"}},
      {"--u-turn", "1ehz.pdb", {"Uturns.pdb"}},
      {"--ua-loop", "1ehz.pdb", {"UAloops.pdb"}},
      {"--pair-network", "1ehz.pdb", {"pairNetworks.pdb"}},
      {"--more=9", "1ehz.pdb", {"kissingLoops.pdb", "summary.csv", "pymol.pml", "jmol.scr"}},
      {"--more=9", "1gid.pdb", {"zippers.pdb"}},
      {"--po4 --more", "1ehz.pdb", {"phosphates.pdb"}},
      {"--stack-ens=9", "1ehz.pdb", {"multipletSegments.pdb", "stackingMultiplets.pdb", "stackingPairsPerHelix.pdb"}},
      {"--water --experimental", "1ehz.pdb", {"waterBridges.pdb", "waterClusters.pdb"}},
  };
  const char* modes[] = {"", "--auxfile=no --cleanup=no", "--auxfile=no", "--ilist=list.txt", "--nmr"};
  for (const auto& c : cases) {
    for (const char* mode : modes) {
      const bool plain = *mode == '\0';
      const bool list = std::string_view(mode).starts_with("--ilist");
      SCOPED_TRACE(std::string(c.option) + " on " + c.structure + " " + mode);
      for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
      copy_data(c.structure);
      std::ofstream(dir_ / "list.txt") << c.structure << "\n";
      const bool ensemble = std::string_view(mode) == "--nmr";
      if (ensemble) write_two_models(dir_ / c.structure, dir_ / "models.pdb");
      const std::string input = list ? "" : std::string("-i=") + (ensemble ? "models.pdb" : c.structure) + " ";
      const std::string output = list ? " -o=one:all.txt" : " -o=out.txt";
      const exe_result r = run(input + c.option + " " + mode + output);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_FALSE(has(r.err, "[e]")) << r.err;
      const std::set<std::string> made = own_files_in(dir_);
      for (const std::string& row : c.rows) EXPECT_EQ(made.count("vask-" + row), plain ? 1u : 0u) << row;
    }
  }
  // without their options none is written: the clean-up's names, which it
  // only removes, are no file the writers may write
  for (const char* structure : {"1ehz.pdb", "1gid.pdb"}) {
    SCOPED_TRACE(structure);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    copy_data(structure);
    const exe_result r = run(std::string("-i=") + structure + " -o=out.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::set<std::string> made = own_files_in(dir_);
    for (const auto& c : cases)
      for (const std::string& row : c.rows) EXPECT_EQ(made.count("vask-" + row), 0u) << row;
  }
}

}  // namespace
}  // namespace vask
