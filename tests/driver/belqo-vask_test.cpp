// End-to-end runs of the executable in a temporary folder: exit status,
// run log (standard error or --run-log), standard output and files left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_util.hpp"

namespace vask {
namespace {

namespace fs = std::filesystem;

struct run_result {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

class VaskExe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vask-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // one water: a readable structure without nucleotides, so a run ends with status 0
    touch("x.pdb", "HETATM    1  O   HOH A 101      10.000  10.000  10.000  1.00 20.00           O\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void touch(const std::string& name, const std::string& text = "x\n") {
    std::ofstream(dir_ / name) << text;
  }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }

  run_result run(const std::string& args, const std::string& env = "") {
    std::string cmd = "cd '" + dir_.string() + "' && " + env + " '" VASK_EXE "' " + args +
                      " >stdout.txt 2>stderr.txt";
    int rc = std::system(cmd.c_str());
    run_result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = test::read_file((dir_ / "stdout.txt").string());
    r.err = test::read_file((dir_ / "stderr.txt").string());
    fs::remove(dir_ / "stdout.txt");
    fs::remove(dir_ / "stderr.txt");
    return r;
  }

  fs::path dir_;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(VaskExe, no_argument_asks_for_an_input_file) {
  run_result r = run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");  // the bell goes to the run log too
  EXPECT_EQ(r.err,
            "missing required option: must specify -i=PDBFile/mmCIF\n\a"
            "\ntype: 'belqo-vask -h (or --help)' for further help\n"
            "      'belqo-vask --citation' for preferred citation(s)\n"
            "\nTime used: 00:00:00:00\n");
}

TEST_F(VaskExe, help_words_print_the_built_in_help) {
  const std::string bar(70, '=');
  for (const char* word : {"--help", "-h", "help", "-help", "H"}) {
    SCOPED_TRACE(word);
    run_result r = run(word);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(bar + "\nbelqo-vask", 0), 0u);
    EXPECT_TRUE(has(r.err, "Usage: belqo-vask [options]\n"));
    EXPECT_TRUE(has(r.err, "of DNA-protein or RNA-protein complexes\n" + bar + "\n"));
  }
  run_result r = run("--hx");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("unrecognized option: <--hx>\n", 0), 0u);
}

TEST_F(VaskExe, version_and_citation) {
  const std::string stars(66, '*');
  run_result r = run("-v");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind("\n" + stars + "\nbelqo-vask", 0), 0u) << r.err;
  EXPECT_TRUE(has(r.err, VASK_VERSION "\n" + stars + "\n\nTime used: "));
  r = run("--citation");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.err, "belqo-vask developers"));
  EXPECT_TRUE(has(r.err, " OR "));
  // the manual it cites is the one the report's header names, and it ships
  EXPECT_TRUE(has(r.err, "VASK User Manual")) << r.err;
  EXPECT_TRUE(has(r.err, "(docs/manual.md, installed as\n    share/belqo-vask/docs/manual.md)")) << r.err;
  std::ifstream manual(std::string(VASK_TEST_DATA) + "/../../docs/manual.md");
  std::string title;
  std::getline(manual, title);
  EXPECT_EQ(title, "# VASK User Manual");
}

TEST_F(VaskExe, input_file_must_exist) {
  run_result r = run("-i=absent.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("required file <absent.pdb> does not exist!\n", 0), 0u);
  r = run("--ilist=absent.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "required file <absent.txt> does not exist!\n"));
}

TEST_F(VaskExe, run_log_file_and_silent) {
  run_result r = run("-i=absent.pdb --run-log=run.log");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::read_file((dir_ / "run.log").string()),
            "required file <absent.pdb> does not exist!\n\nTime used: 00:00:00:00\n");
  r = run("-i=absent.pdb --silent");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

TEST_F(VaskExe, sub_command_words_reach_their_drivers) {
  // built sub-commands: their own help, or their listing
  for (const std::string word : {"combine", "model", "template"}) {
    run_result r = run(word + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.err, "\nGenerate a composite model")) << r.err;
  }
  for (const auto& [word, module] : std::vector<std::pair<std::string, std::string>>{
           {"analyze", "ANALYZE"}, {"ORMO", "ANALYZE"}, {"rebuild", "REBUILD"}, {"recons", "REBUILD"},
           {"mutate", "MUTATE"}}) {
    run_result r = run(word + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.err, "on how to use the " + module + " module")) << r.err;
  }
  for (const std::string word : {"triz", "PROT"}) {
    run_result r = run(word + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.err, "Usage: belqo-vask triz [options]")) << r.err;
  }
  for (const std::string word : {"task", "misc", "UTIL"}) {
    run_result r = run(word + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.err, "\nMiscellaneous utilities ...\n")) << r.err;
  }
  for (const std::string word : {"search", "Query"}) {
    run_result r = run(word + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.err, "Usage: belqo-vask search [options]")) << r.err;
  }
  run_result project = run("project --help");
  EXPECT_EQ(project.status, 0);
  EXPECT_TRUE(has(project.err, "Personal project to play around")) << project.err;
  run_result fiber = run("fibre --list");
  EXPECT_EQ(fiber.status, 0);
  EXPECT_TRUE(has(fiber.err, "*** List of 56 fiber models from VASK ***")) << fiber.err;
  // a first word with "=" or a leading dash is an option of the main program
  run_result r = run("models=all -i=x.pdb");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(has(r.err, "sub-command"));
}

TEST_F(VaskExe, option_errors_come_before_reading) {
  run_result r = run("-i=x.pdb --hbond-dist=7");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "invalid option [--hbond-dist=7]: value 7 out of range [2.6, 6]\n"
            "\nTime used: 00:00:00:00\n");
  r = run("-i=x.pdb --hbond-dist");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "wrong format for specifying a var=val pair [--hbond-dist]\n"));
  EXPECT_TRUE(has(r.err, "type: 'belqo-vask -h (or --help)' for further help\n"));
  EXPECT_EQ(r.out, "");
}

TEST_F(VaskExe, cleanup_removes_only_the_auxiliary_files) {
  for (const char* f : {"abc-pairs.pdb", "abc-pairs.cif", "abc-2ndstrs.dbn", "abc-torsions.txt",
                        "vask-bestview.png", "vask-composite.sh", "vask-prog.log", "abc-prog.log", "abc.cif",
                        "vask-pairs.pdb", "keep.txt", "abc-G4modelBBLkg.pdb", "vask-G4modelBBLkg.pdb"})
    touch(f);
  run_result r = run("--cleanup --prefix=abc");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.err, "done with cleaning up files.\n"));
  // the G4 trace and the program log go by the prefix: another prefix's are
  // not this run's (a run with that prefix may be writing them now)
  for (const char* f : {"abc-pairs.pdb", "abc-pairs.cif", "abc-2ndstrs.dbn", "abc-torsions.txt",
                        "vask-bestview.png", "vask-composite.sh", "abc-prog.log", "abc-G4modelBBLkg.pdb"}) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(exists(f));
  }
  for (const char* f : {"abc.cif", "vask-pairs.pdb", "keep.txt", "x.pdb", "vask-G4modelBBLkg.pdb", "vask-prog.log"}) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(exists(f));
  }
}

// The program log under its default name is the log of the run that writes
// it: the clean-up keeps the one it writes (made anew), and removes the
// prefix's own otherwise. The default name follows the final prefix.
TEST_F(VaskExe, cleanup_keeps_the_program_log_it_writes) {
  const struct {
    const char* args;
    const char* log;      // written by this run
    const char* removed;  // an earlier run's log of the prefix, or ""
  } cases[] = {
      {"--cleanup --prg-log", "vask-prog.log", ""},
      {"--prg-log --cleanup", "vask-prog.log", ""},
      {"--cleanup --prg-log=vask-prog.log", "vask-prog.log", ""},
      {"--prg-log --prefix=abc --cleanup", "abc-prog.log", ""},
      {"--prefix=abc --prg-log --cleanup", "abc-prog.log", ""},
      {"--prefix=abc --cleanup --prg-log=p.log", "p.log", "abc-prog.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    for (const char* f : {"vask-prog.log", "abc-prog.log", "p.log"}) touch(f, "an earlier run's log\n");
    const run_result r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "done with cleaning up files.\n")) << r.err;
    ASSERT_TRUE(exists(c.log));
    EXPECT_TRUE(has(test::read_file((dir_ / c.log).string()), "COUNT_ATOM_NAME")) << "not this run's log";
    for (const char* f : {"vask-prog.log", "abc-prog.log", "p.log"})
      if (std::string(f) != c.log && std::string(f) != c.removed) {
        EXPECT_EQ(test::read_file((dir_ / f).string()), "an earlier run's log\n") << f;
      }
    if (*c.removed != '\0') {
      EXPECT_FALSE(exists(c.removed));
    }
  }
}

TEST_F(VaskExe, cleanup_with_a_pdb_prefix_keeps_the_users_cif_file) {
  for (const char* f : {"1abc.pdb", "1abc.cif", "1abc.pdb-pairs.pdb", "1abc.pdb-pairs.cif"})
    touch(f);
  run_result r = run("--cleanup --prefix=1abc.pdb");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(exists("1abc.pdb-pairs.pdb"));
  EXPECT_FALSE(exists("1abc.pdb-pairs.cif"));
  EXPECT_TRUE(exists("1abc.pdb"));
  EXPECT_TRUE(exists("1abc.cif"));
}

TEST_F(VaskExe, option_notes_and_checks) {
  run_result r = run("-i=x.pdb --pair");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.err, "[i] take --pair as --pair-only\n"));

  r = run("-i=x.pdb --nmr=5:2");
  EXPECT_TRUE(has(r.err, "\t[i] ignore wrong order or 0 step: '5:2'\n"
                         "\t[i] no valid numbers specified: take all models\n"));

  r = run("-i=x.pdb \"--block-color=A 255 0 0\"");
  EXPECT_TRUE(has(r.err, "[i] rgb color [255 0 0] (assumed in range [0, 255]) rescaled to "
                         "[1 0 0] (in range [0, 1])\n"));

  touch("f.cfg", "{\"origin\": [0, 0, 0], \"x-axis\": [1, 0, 0], \"z-axis\": [0, 0, 1]}\n");
  r = run("-i=x.pdb --view-mat=f.cfg");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "[e] cannot find required tag 'y[-_]?axis'\n")) << r.err;

  r = run("-i=x.pdb --blocview -o=out.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "[e] PyMOL script must end with the .pml extension\n"));
  r = run("-i=x.pdb --blocview -o=out.pml");
  EXPECT_EQ(r.status, 0);
}

// Block colours and depth dress a block schematic or cartoon script asked
// for by another option; alone they leave the report to run.
TEST_F(VaskExe, block_depth_and_colour_alone_ask_for_no_block_file) {
  touch("a.pdb", test::read_file(test::test_data("1bna.pdb")));
  const struct {
    const char* options;
    const char* starts;  // the output file's first characters
  } cases[] = {
      {"--json --block-depth=1.0", "{"},
      {"--json \"--block-color=A 1 0 0\"", "{"},
      {"--json --block-depth=thick \"--block-color=wc 0 0 1\"", "{"},
      {"--block-depth=1.0", "****"},
      {"--block-file --block-depth=1.0", "belqo-vask"},  // the Raster3D header
      {"--block-file=edge \"--block-color=A 1 0 0\"", "belqo-vask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    run_result r = run(std::string("-i=a.pdb -o=r.out ") + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = test::read_file((dir_ / "r.out").string());
    EXPECT_EQ(out.rfind(c.starts, 0), 0u) << out.substr(0, 80);
  }
}

TEST_F(VaskExe, hbond_cutoff_from_the_environment) {
  run_result r = run("-i=x.pdb", "VASK_HBOND_CUTOFF=3.5");
  EXPECT_TRUE(has(r.err, "[i] H-bond cutoff set to: 3.50\n"));
  r = run("-i=x.pdb", "VASK_HBOND_CUTOFF=7");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "[e] invalid setting of VASK_HBOND_CUTOFF=7: expect a number in [2.6, 6.0]\n"));
  r = run("-i=x.pdb --hbond-dist=3.2", "VASK_HBOND_CUTOFF=3.5");
  EXPECT_FALSE(has(r.err, "H-bond cutoff"));
}

// An ensemble met in a symmetry mode is analysed for its first model only;
// that fallback is the ensemble's own: the next file of the list is read in
// the mode asked for, with its model numbers in the ids.
TEST_F(VaskExe, symmetry_fallback_of_an_ensemble_stays_with_that_file) {
  // copies: a list names its files by words, and the checkout's path may hold a blank
  fs::copy_file(test::test_data("2koc.pdb"), dir_ / "2koc.pdb");
  fs::copy_file(test::test_data("1bna.cif"), dir_ / "1bna.cif");
  touch("list.txt", "2koc.pdb\n1bna.cif\n");
  run_result r = run("--ilist=list.txt -o=each_ --symm");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "only the FIRST model will be processed"));
  const std::string ensemble = test::read_file((dir_ / "each_2koc.out").string());
  const std::string next = test::read_file((dir_ / "each_1bna.out").string());
  EXPECT_FALSE(has(ensemble, " --symmetry"));
  EXPECT_TRUE(has(next, " --symmetry"));
  EXPECT_TRUE(has(next, "1:A.DC1")) << next;
}

// --nmr on a file without models is a run of one structure, settled before
// the claim step: it writes the auxiliary files a plain run writes, and the
// same report, where an ensemble writes none.
TEST_F(VaskExe, nmr_on_one_structure_writes_what_a_plain_run_writes) {
  fs::copy_file(test::test_data("1ehz.pdb"), dir_ / "1ehz.pdb");
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // the report without its clock: the rest is compared
  auto report = [&] {
    std::string text = test::read_file((dir_ / "n.txt").string());
    const size_t date = text.find("Date and time: ");
    if (date != std::string::npos) text.erase(date, text.find('\n', date) - date);
    return text.substr(0, text.find("\nTime used: "));
  };
  run_result r = run("-i=1ehz.pdb -o=n.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> plain = files();
  const std::string plain_report = report();
  ASSERT_EQ(std::count(plain.begin(), plain.end(), "vask-pairs.pdb"), 1);
  for (const auto& name : plain)
    if (name != "1ehz.pdb" && name != "x.pdb") fs::remove(dir_ / name);

  r = run("-i=1ehz.pdb -o=n.txt --nmr");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "no models found: ignoring the --nmr option\n")) << r.err;
  EXPECT_EQ(files(), plain);
  EXPECT_EQ(report(), plain_report);
}

// --pair-only is a product of its own: the pair list of the whole run (or its
// JSON pairs with "program") and no other section or file; the pair ensemble
// file only with the pair-only code 9 or a raised verbosity, as the whole run
// writes it.
TEST_F(VaskExe, pair_only_writes_the_pairs_and_nothing_else) {
  const std::string in = "'-i=" + test::test_data("1ehz.cif") + "'";  // quoted: the checkout's path may hold a blank
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  auto read = [&](const std::string& name) { return test::read_file((dir_ / name).string()); };
  auto clear = [&] {
    for (const auto& name : files())
      if (name != "x.pdb") fs::remove(dir_ / name);
  };

  ASSERT_EQ(run(in + " -o=whole.out").status, 0);
  const std::string whole = read("whole.out");
  const size_t from = whole.find("\n****************************************************************************\nList of 34 base pairs\n");
  const size_t to = whole.find("\n****", from + 1);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  clear();
  ASSERT_EQ(run(in + " -o=pairs.out --pair-only").status, 0);
  EXPECT_EQ(read("pairs.out"), whole.substr(from, to - from));
  const std::vector<std::string> alone = {"pairs.out", "x.pdb"};  // the lock file goes with the run
  EXPECT_EQ(files(), alone);

  clear();
  ASSERT_EQ(run(in + " -o=whole.json --json").status, 0);
  const std::string json = read("whole.json");
  const size_t p0 = json.find("\"num_pairs\":34,");
  const size_t p1 = json.find("]", json.find("\"index\":34,", p0));
  ASSERT_NE(p0, std::string::npos);
  ASSERT_NE(p1, std::string::npos);
  clear();
  ASSERT_EQ(run(in + " -o=pairs.json --json --pair-only").status, 0);
  const std::string product = read("pairs.json");
  std::string expected = "{";
  expected.append(json, p0, p1 + 1 - p0);
  expected += ",\"program\":\"belqo-vask v" VASK_VERSION "\"}\n";
  EXPECT_EQ(product, expected);

  // the ensemble file: as the whole run writes it at --more, else only at code 9
  clear();
  ASSERT_EQ(run(in + " -o=whole.out --more").status, 0);
  const std::string ensemble = read("vask-pairs.pdb");
  ASSERT_FALSE(ensemble.empty());
  struct ensemble_case {
    const char* options;
    bool written;
  } cases[] = {{"--pair-only --more", true},
               {"--pair-only=9", true},
               {"--pair-only=1", false},
               {"--pair-only=9 --auxfile=no", false},
               {"--pair-only --more --auxfile=no", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    clear();
    ASSERT_EQ(run(in + " -o=pairs.out " + c.options).status, 0);
    EXPECT_EQ(exists("vask-pairs.pdb"), c.written);
    if (c.written) {
      EXPECT_EQ(read("vask-pairs.pdb"), ensemble);
    }
    EXPECT_EQ(files().size(), c.written ? 3u : 2u);
  }

  // without nucleotides the run says so, as the whole run does
  clear();
  run_result r = run("-i=x.pdb -o=pairs.out --pair-only");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(read("pairs.out"), "no nucleotides found"));
}

// A task option given with --pair-only runs on the fully prepared structure:
// the stages the pairs alone leave out (plane contacts, torsions) are there
// for the task, whose product is the one it writes without --pair-only.
TEST_F(VaskExe, a_task_with_pair_only_reads_the_whole_preparation) {
  const std::string in = "'-i=" + test::test_data("1ehz.cif") + "'";
  for (const char* task : {"--get-stack", "--torsion-file"}) {
    SCOPED_TRACE(task);
    ASSERT_EQ(run(in + " -o=alone.txt " + task).status, 0);
    ASSERT_EQ(run(in + " -o=with.txt --pair-only " + task).status, 0);
    const std::string alone = test::read_file((dir_ / "alone.txt").string());
    EXPECT_FALSE(alone.empty());
    EXPECT_EQ(test::read_file((dir_ / "with.txt").string()), alone);
  }
}

// An ensemble with a one-shot task is one shape, settled before the claim
// step: the pairs of --pair-list-out are written model by model into its
// file, wrapped as the ensemble wraps its reports, each model's as the task
// writes them of one structure, and no report; a product of one structure
// alone (another task's, the nucleotide list) is left out with a word, the
// ensemble analysed as ever. The run used to end on a file it had not claimed, to keep the
// last model's pairs alone, or to give the analysis in the task's place.
// --get-hbond has the ensemble give way, and a file without models runs the
// task.
TEST_F(VaskExe, an_ensemble_with_a_one_shot_task_is_one_shape) {
  fs::copy_file(test::test_data("2koc.pdb"), dir_ / "2koc.pdb");  // 20 models
  fs::copy_file(test::test_data("2koc.cif"), dir_ / "2koc.cif");
  auto read = [&](const std::string& name) { return test::read_file((dir_ / name).string()); };
  // each model's pairs as the ensemble's pairs alone give them, up to the JSON clock
  auto unclocked = [](const std::string& text) { return text.substr(0, text.find(",\"start_at\":")); };
  ASSERT_EQ(run("-i=2koc.pdb --nmr=1-3 --pair-only -o=ref.txt").status, 0);
  ASSERT_EQ(run("-i=2koc.pdb --nmr=1-3 --pair-only --json -o=ref.json").status, 0);
  const std::string pairs = read("ref.txt"), pairs_json = unclocked(read("ref.json"));
  ASSERT_TRUE(has(pairs, "List of 6 base pairs")) << pairs;
  fs::remove(dir_ / "ref.txt");
  fs::remove(dir_ / "ref.json");

  const std::string left_out = "[w] --nmr analyses each model of '2koc.";
  const struct {
    const char* args;
    int status;                        // 2: 0, the product left out with a word
    std::vector<std::string> written;  // besides the inputs
    const char* said;                  // in the run log
  } cases[] = {
      {"-i=2koc.pdb --nmr=1-3 --pair-list-out=pl.txt -o=o.txt", 0, {"pl.txt"}, "[3 models]"},
      {"-i=2koc.pdb --nmr=1-3 --pair-list-out=pl.txt -o=/dev/null", 0, {"pl.txt"}, "[3 models]"},
      {"-i=2koc.pdb --nmr=1-3 --pair-list-out=pl.txt -o=/dev/stdout", 0, {"pl.txt"}, "[3 models]"},
      {"-i=2koc.pdb --nmr=1-3 --pair-list-out=pl.txt -o=one:all.txt", 0, {"pl.txt"}, "[3 models]"},
      {"-i=2koc.pdb --nmr=1-3 --pair-list-out=pl.json --json -o=o.json", 0, {"pl.json"}, "[3 models]"},
      {"-i=2koc.cif --nmr=1-3 --pair-list-out=pl.txt --pair-only -o=o.txt", 0, {"pl.txt"}, "[3 models]"},
      // a product of one structure alone is left out, with a word: the ensemble's report
      // (the list an option names is the analysis', each model's in turn, the last one's kept)
      {"-i=2koc.pdb --nmr=1-3 --pair-list-out=pl.txt --bonds-file -o=o.txt", 2, {"o.txt", "pl.txt"}, "a one-shot task makes"},
      {"-i=2koc.pdb --nmr=1-3 --bonds-file -o=o.txt", 2, {"o.txt"}, "a one-shot task"},
      {"-i=2koc.pdb --nmr=1-3 --bonds-file -o=/dev/null", 2, {}, "a one-shot task"},
      {"-i=2koc.pdb --nmr=1-3 --bonds-file --pair-list -o=o.txt", 2, {"o.txt", "vask-pairs.txt"}, "a one-shot task"},
      {"-i=2koc.pdb --nmr=1-3 --view -o=o.txt", 2, {"o.txt"}, "a one-shot task"},
      {"-i=2koc.pdb --nmr=1-3 --view-rot=x:90 --json -o=o.json", 2, {"o.json"}, "a one-shot task"},
      {"-i=2koc.pdb --nmr=1-3 --nts-list-out=n.txt -o=o.txt", 2, {"o.txt"}, "the nucleotide list makes"},
      {"-i=2koc.pdb --nmr=1-3 --nts-list -o=one:all.txt", 2, {"one:all.txt"}, "the nucleotide list"},
      // the pairs alone are the analysis of each model, wrapped as its report is
      {"-i=2koc.pdb --nmr=1-3 --pair-only -o=o.txt", 0, {"o.txt"}, "[3 models]"},
      {"-i=2koc.pdb --nmr=1-3 --pair-only --json -o=o.json", 0, {"o.json"}, "[3 models]"},
      {"-i=2koc.pdb --nmr=1-3 --pair-only -o=one:all.txt", 0, {"one:all.txt"}, "[3 models]"},
      {"-i=2koc.pdb --nmr=1-3 --pair-only -o=/dev/null", 0, {}, "[3 models]"},
      {"-i=2koc.pdb --nmr=1-3 --get-hbond -o=o.txt", 0, {"o.txt"}, "[i] ignore the --nmr option"},
      {"-i=x.pdb --nmr --bonds-file -o=o.txt", 0, {"o.txt"}, "no models found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const run_result r = run(c.args);
    EXPECT_EQ(r.status, c.status == 2 ? 0 : c.status) << r.err;
    EXPECT_FALSE(has(r.err, "internal error")) << r.err;
    EXPECT_TRUE(has(r.err, c.said)) << r.err;
    EXPECT_EQ(has(r.err, left_out), c.status == 2) << r.err;
    EXPECT_EQ(r.out, "");  // neither report nor pairs reach -o=/dev/stdout
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name != "2koc.pdb" && name != "2koc.cif" && name != "x.pdb") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.written);
    for (const std::string& name : c.written) {
      const std::string text = read(name);
      if (c.status == 2 && (has(name, "vask-pairs.txt") || has(name, "pl.txt"))) {
        EXPECT_TRUE(has(text, "(no. of base pairs)")) << text;  // one model's list
      } else if (has(c.args, "--get-hbond") || (has(c.args, "--bonds-file") && c.status == 0)) {
        EXPECT_FALSE(has(text, "<model id=")) << text;  // one structure's product
      } else if (c.status == 2 && !has(c.args, "--json")) {
        EXPECT_TRUE(has(text, "<model id=")) << text;  // the ensemble's report
      } else if (has(c.args, "--json")) {
        EXPECT_TRUE(has(text, "\"num_models\":3,")) << text;
        if (has(name, "pl.")) {
          EXPECT_EQ(unclocked(text), pairs_json);
        }
      } else {
        EXPECT_EQ(std::count(text.begin(), text.end(), '<'), 6) << text;  // three models, each opened and closed
        if (has(name, "pl.")) {
          EXPECT_EQ(text, pairs);
        }
      }
      fs::remove(dir_ / name);
    }
  }
}

// A list's counterpart of the ensemble's one shape: its pair list (the
// user's --pair-list-out, the default name, --pair-list-out naming that by
// any spelling) holds every structure's pairs, each in a block as -o=one:
// wraps its report, a structure without pairs an empty one; it once kept
// the last structure's alone. A product of one structure (a one-shot
// task's, the nucleotide list) is left out with a word, where it was
// dropped silently.
TEST_F(VaskExe, a_list_gathers_its_pair_list_and_leaves_out_what_one_structure_makes) {
  for (const char* name : {"1ehz.pdb", "1bna.pdb"}) fs::copy_file(test::test_data(name), dir_ / name);
  touch("list.txt", "1ehz.pdb\nx.pdb\n1bna.pdb\n");
  auto read = [&](const std::string& name) { return test::read_file((dir_ / name).string()); };
  std::string gathered;
  for (const char* base : {"1ehz", "x", "1bna"}) {
    ASSERT_EQ(run(std::string("-i=") + base + ".pdb --pair-list --prefix=ref -o=ref.out").status, 0);
    gathered += std::string("<model id=\"") + base + "\">\n" + (exists("ref-pairs.txt") ? read("ref-pairs.txt") : "") +
                "</model>\n\n";
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().starts_with("ref")) fs::remove(e.path());
  }
  ASSERT_TRUE(has(gathered, "(no. of base pairs)")) << gathered;

  const std::string left_out = "[w] --ilist analyses each structure of 'list.txt' in turn, and ";
  const std::vector<std::string> each = {"each_1bna.out", "each_1ehz.out", "each_x.out"};
  const struct {
    const char* args;
    const char* said;                  // left out, or "" for nothing
    const char* pairs;                 // the gathered pair list, or ""
    std::vector<std::string> written;  // besides the reports and PDB-lists.txt
  } cases[] = {
      {"--ilist=list.txt --pair-list-out=pl.txt -o=each_", "", "pl.txt", {"pl.txt"}},
      {"--ilist=list.txt --pair-list -o=each_", "", "vask-pairs.txt", {"vask-pairs.txt"}},
      {"--ilist=list.txt --pair-list-out=vask-pairs.txt -o=each_", "", "vask-pairs.txt", {"vask-pairs.txt"}},
      {"--ilist=list.txt --pair-list-out=./vask-pairs.txt -o=each_", "", "vask-pairs.txt", {"vask-pairs.txt"}},
      {"--ilist=list.txt --pair-list-out=pl.txt --bonds-file -o=each_", "a one-shot task makes", "pl.txt", {"pl.txt"}},
      {"--ilist=list.txt --bonds-file -o=each_", "a one-shot task makes", "", {}},
      {"--ilist=list.txt --view -o=each_", "a one-shot task makes", "", {}},
      {"--ilist=list.txt --nts-list-out=n.txt -o=each_", "the nucleotide list makes", "", {}},
      {"--ilist=list.txt --nts-list -o=each_", "the nucleotide list makes", "", {}},
      // the pairs alone write no pair list: --pair-list-out's product of one structure is left out
      {"--ilist=list.txt --pair-only --pair-list-out=pl.txt -o=each_", "a one-shot task makes", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const run_result r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.err, "internal error")) << r.err;
    EXPECT_EQ(has(r.err, left_out), *c.said != '\0') << r.err;
    EXPECT_TRUE(has(r.err, c.said)) << r.err;
    if (*c.pairs != '\0') {
      EXPECT_EQ(read(c.pairs), gathered);
    }
    std::vector<std::string> names, expected = each;
    expected.push_back("PDB-lists.txt");
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name != "1ehz.pdb" && name != "1bna.pdb" && name != "x.pdb" && name != "list.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const std::string& name : names) fs::remove(dir_ / name);
  }
}

// The nucleotide list an option given with --nts-list-inp asks for is made
// before one structure's analysis alone: an ensemble or a list plans none,
// so a folder under its name is left as a leftover the run cannot remove,
// where one structure's run is refused over it.
TEST_F(VaskExe, only_one_structure_plans_the_nucleotide_list) {
  fs::copy_file(test::test_data("2koc.pdb"), dir_ / "2koc.pdb");
  fs::create_directory(dir_ / "vask-nts.txt");
  touch("nl.txt", "1\n2\n3\n");
  touch("list.txt", "2koc.pdb\n");
  const struct {
    const char* args;
    int status;
  } cases[] = {{"-i=2koc.pdb --nmr=1-2 --nts-list-inp=nl.txt -o=o.txt", 0},
               {"--ilist=list.txt --nts-list-inp=nl.txt -o=each_", 0},
               {"-i=2koc.pdb --nts-list-inp=nl.txt -o=o.txt", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const run_result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(has(r.err, "[e] 'vask-nts.txt' is not a regular file"), c.status == 1) << r.err;
    EXPECT_TRUE(fs::is_directory(dir_ / "vask-nts.txt"));
  }
}

}  // namespace
}  // namespace vask
