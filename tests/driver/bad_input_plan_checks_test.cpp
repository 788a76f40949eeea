// Every command checks the whole of what it will write in its claim step:
// a name the system cannot take (a part past 255 bytes), an output in a
// folder that is not there, or two files under one name end the run with
// "[e] ..." before its first write, the folder left exactly as it was.
// Before, each such run wrote its other files and stopped at the first name
// it could not make, had its --prefix cut to 256 bytes and wrote somewhere
// else, or wrote one structure's frames over the other's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_util.hpp"

#include "driver/bad_input_fixture.hpp"

namespace vask {
namespace {
using namespace bad_input;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using folder_contents = std::map<std::string, std::string>;

// Every file below the folder with its contents.
folder_contents contents_of(const fs::path& folder) {
  folder_contents files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string rel = fs::relative(e.path(), folder).string();
    files[rel] = e.is_regular_file() ? test::read_file(e.path().string()) : std::string("<folder>");
  }
  return files;
}

// What changed between two listings, by name alone and bounded: a few names
// of each kind, each cut short, and how many more ("" when nothing did).
std::string folder_change(const folder_contents& before, const folder_contents& after) {
  constexpr std::size_t kNames = 6, kWidth = 60;
  std::vector<std::string> changed, added, removed;
  for (const auto& [name, text] : after) {
    const auto it = before.find(name);
    if (it == before.end())
      added.push_back(name);
    else if (it->second != text)
      changed.push_back(name);
  }
  for (const auto& [name, text] : before)
    if (!after.contains(name)) removed.push_back(name);
  std::string said;
  const std::pair<const char*, const std::vector<std::string>*> kinds[] = {
      {"changed", &changed}, {"added", &added}, {"removed", &removed}};
  for (const auto& [kind, names] : kinds) {
    if (names->empty()) continue;
    said += std::string(said.empty() ? "" : "; ") + kind + " " + std::to_string(names->size()) + ":";
    for (std::size_t k = 0; k < std::min(names->size(), kNames); ++k) {
      const std::string& name = (*names)[k];
      said += " '" + (name.size() > kWidth ? name.substr(0, kWidth) + "..." : name) + "'";
    }
    if (names->size() > kNames) said += " and " + std::to_string(names->size() - kNames) + " more";
  }
  return said;
}

class PlanChecks : public WorkFolder {
 protected:
  // A copy of the prepared folder for one case, so that a case that changes
  // its folder leaves the others' as prepared.
  fs::path copy_for_case(std::size_t k) const {
    const fs::path copy = root_ / ("case" + std::to_string(k));
    fs::copy(dir_, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return copy;
  }
};

TEST_F(PlanChecks, names_past_the_limit_and_missing_folders_are_refused_before_the_first_write) {
  const std::string duplex = test::read_file(test::test_data("1bna.pdb"));
  const std::string complex = test::read_file(test::test_data("1a73-assembly-1.cif"));
  put("1bna.pdb", duplex);
  // base names whose derived names (tidy-NAME.pdb, aa2nt_frames_NAME.dat,
  // NAME-pymol.png) pass 255 bytes while the inputs' own names fit
  const std::string long_pdb = std::string(247, 'b') + ".pdb";
  const std::string long_cif = std::string(247, 'c') + ".cif";
  put(long_pdb, duplex);
  put(long_cif, complex);
  // a parameter file to rebuild from, and a folder part that is there
  ASSERT_EQ(run_exe(dir_, {"analyze", "-i=1bna.pdb", "--rebuild", "--prefix=p"}).status, 0);
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string() != "p-dsStepPars.txt" && e.path().filename().string().rfind("p-", 0) == 0)
      fs::remove(e.path());
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("/dev/null", dir_ / "null.pml");
  fs::create_directory(dir_ / "d1");
  fs::create_directory(dir_ / "d2");
  put("d1/x.pdb", duplex);
  put("d2/x.pdb", duplex);
  const std::string long_prefix = std::string(250, 'p');
  const std::string over_name = std::string(300, 'o') + ".txt";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string said;  // in the "[e]" message
  } cases[] = {
      // a report in a folder that is not there
      {"main: report", {"-i=1bna.pdb", "-o=nodir/r.txt"},
       "[e] cannot write the output file 'nodir/r.txt': the folder 'nodir' does not exist"},
      {"analyze: report", {"analyze", "-i=1bna.pdb", "-o=nodir/r.txt"}, "the folder 'nodir' does not exist"},
      {"rebuild: model", {"rebuild", "--par-file=p-dsStepPars.txt", "-o=nodir/m.pdb"}, "the folder 'nodir' does not exist"},
      {"mutate: model", {"mutate", "-i=1bna.pdb", "--mutation=A.DC1:G", "-o=nodir/m.pdb"}, "the folder 'nodir' does not exist"},
      {"fiber: model", {"fiber", "--seq=ACGT", "-o=nodir/m.pdb"}, "the folder 'nodir' does not exist"},
      {"composite: model", {"composite", "--seq=ACGTACGTACGT", "-o=nodir/m.pdb"}, "the folder 'nodir' does not exist"},
      {"project: report", {"project", "-i=1bna.pdb", "--id-name=stem", "-o=nodir/r.txt"}, "the folder 'nodir' does not exist"},
      {"search: hits", {"search", "--query=1bna.pdb", "--target=1bna.pdb", "-o=nodir/r.txt"}, "the folder 'nodir' does not exist"},
      {"triz: report", {"triz", "-i=1bna.pdb", "-o=nodir/r.txt"}, "the folder 'nodir' does not exist"},
      {"task: alignment report", {"task", "--align-str=1bna.pdb:1bna.pdb", "-o=nodir/r.txt"}, "the folder 'nodir' does not exist"},
      // the program's own names under a prefix whose folder is not there
      {"analyze: prefix folder", {"analyze", "-i=1bna.pdb", "-o=r.txt", "--prefix=nodir/p"}, "the folder 'nodir' does not exist"},
      {"mutate: prefix folder", {"mutate", "-i=1bna.pdb", "--mutation=A.DC1:G", "-o=m.pdb", "--prefix=nodir/p"},
       "the folder 'nodir' does not exist"},
      // a name of the user's past the limit
      {"main: report name", {"-i=1bna.pdb", "-o=" + over_name}, "is longer than 255 bytes"},
      {"fiber: model name", {"fiber", "--seq=ACGT", "-o=sub/" + over_name}, "is longer than 255 bytes"},
      // the program's own names past the limit: under a long prefix, in a
      // folder of the prefix's, and made from a long base name
      {"analyze: long prefix", {"analyze", "-i=1bna.pdb", "--rebuild", "-o=r.txt", "--prefix=" + long_prefix},
       "auxiliary file '" + long_prefix},
      {"analyze: long prefix in a folder", {"analyze", "-i=1bna.pdb", "--ss", "-o=r.txt", "--prefix=sub/" + long_prefix},
       "auxiliary file 'sub/" + long_prefix},
      {"mutate: long prefix", {"mutate", "-i=1bna.pdb", "--mutation=A.DC1:G", "-o=m.pdb", "--prefix=" + long_prefix},
       "is longer than 255 bytes"},
      {"composite: the circular model's frame list, written by its rebuild",
       {"composite", "--circular-dna=100", "-o=circ.par", "--prefix=" + std::string(245, 'p')},
       "[e] cannot write the frame list '" + std::string(245, 'p') + "-frames.txt'"},
      {"task: frames named after the structure", {"task", "--align-str=" + long_pdb + ":1bna.pdb", "-o=r.txt"},
       "'aa2nt_frames_" + std::string(247, 'b')},
      {"composite: template copy named after the structure", {"composite", "--seq=ACGTACGTACGTACGTACGT",
       "--bind=5:" + long_cif, "-o=m.pdb"}, "intermediate file 'tidy-" + std::string(247, 'c')},
      {"main: H-bond image named after the structure", {"-i=" + long_pdb, "--get-hbond=pymol,convert", "-o=h.pml"},
       "'" + std::string(247, 'b') + "-pymol.png'"},
      // a script PyMOL is to run, written where it cannot be read back
      {"main: cartoon block run from standard output", {"-i=1bna.pdb", "--cartoon-block=run,session", "-o=-"},
       "[e] PyMOL cannot run a script written to -, which is no regular file"},
      {"main: cartoon block run from /dev/null", {"-i=1bna.pdb", "--cartoon-block=run", "-o=/dev/null"},
       "[e] PyMOL cannot run a script written to /dev/null, which is no regular file"},
      {"main: H-bond script run from /dev/null", {"-i=1bna.pdb", "--get-hbond=pymol,run", "-o=/dev/null"},
       "[e] PyMOL cannot run a script written to /dev/null"},
      {"task: stacking diagram run from standard output",
       {"task", "-i=1bna.pdb", "--stacking-diagram=hbond,run", "-o=-"}, "[e] PyMOL cannot run a script written to -"},
      {"task: stacking diagram run from /dev/null",
       {"task", "-i=1bna.pdb", "--stacking-diagram=hbond,run", "-o=/dev/null"},
       "[e] PyMOL cannot run a script written to /dev/null"},
      {"task: stacking diagram run from a link to /dev/null", {"task", "-i=1bna.pdb", "--stacking-diagram=hbond,run",
       "-o=null.pml"}, "[e] PyMOL cannot run a script written to null.pml, which is no regular file"},
      {"task: stacking diagram run from a name PyMOL takes for no script",
       {"task", "-i=1bna.pdb", "--stacking-diagram=hbond,run", "-o=s.txt"},
       "[e] PyMOL cannot run a script written to s.txt: it runs a script only by a name ending in .pml"},
      {"main: cartoon block run from a name PyMOL takes for no script", {"-i=1bna.pdb", "--cartoon-block=run", "-o=c"},
       "[e] PyMOL cannot run a script written to c: it runs a script only by a name ending in .pml"},
      // two entries of the plan under one name
      {"task: frames of two structures of one base name", {"task", "--align-str=d1/x.pdb:d2/x.pdb", "-o=r.txt"},
       "'d1/x.pdb' and 'd2/x.pdb' have one base name: the relative frames of both would be written to "
       "'aa2nt_frames_x.dat'"},
  };
  const folder_contents before = contents_of(dir_);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.name);
    const fs::path folder = copy_for_case(k);
    const child_result r = run_exe(folder, c.args);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
    EXPECT_TRUE(has(r.err, "[e] ")) << r.err.substr(0, 2000);
    EXPECT_TRUE(has(r.err, c.said)) << r.err.substr(0, 2000);
    EXPECT_FALSE(has(r.err, "Processing")) << "refused only once the work began";
    EXPECT_EQ(folder_change(before, contents_of(folder)), "") << "the refused run changed the folder";
    fs::remove_all(folder);
  }
}

// A file an option names for the run to read that is not there ends the run
// in its claim step, before the report or any file of the analysis: before,
// a missing G4 list was found once the report and the pairs' file were
// written.
TEST_F(PlanChecks, a_missing_input_named_by_an_option_is_refused_before_the_first_write) {
  put("1ehz.pdb", test::read_file(test::test_data("1ehz.pdb")));
  put("r.txt", "the report of an earlier run\n");
  const struct {
    const char* option;
    std::vector<std::string> args;
  } cases[] = {
      {"--g4-list", {"-i=1ehz.pdb", "--g4-list=missing.txt"}},
      {"--nts-list-inp", {"-i=1ehz.pdb", "--nts-list-inp=missing.txt"}},
      {"--pair-list-inp", {"-i=1ehz.pdb", "--pair-list-inp=missing.txt"}},
      {"-i", {"-i=missing.txt"}},
      {"--ilist", {"--ilist=missing.txt"}},
  };
  const folder_contents before = contents_of(dir_);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.option);
    const fs::path folder = copy_for_case(k);
    std::vector<std::string> args = c.args;
    args.push_back("-o=r.txt");
    const child_result r = run_exe(folder, args);
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
    EXPECT_TRUE(has(r.err, "missing.txt") && has(r.err, "does not exist")) << r.err.substr(0, 2000);
    EXPECT_EQ(folder_change(before, contents_of(folder)), "") << "the refused run changed the folder";
    fs::remove_all(folder);
  }
  // a missing PyMOL command file is left out of the script with a warning
  const child_result pml = run_exe(dir_, {"-i=1ehz.pdb", "--cartoon-block", "--pymol-cmd-file=missing.txt", "-o=c.pml"});
  EXPECT_EQ(pml.status, 0) << pml.err.substr(0, 2000);
  EXPECT_TRUE(has(pml.err, "[w] cannot locate PyMOL script file: 'missing.txt' [ignored]")) << pml.err.substr(0, 2000);
}

// A prefix is taken whole, folder part and all: the files go where it says,
// never under a name cut short.
TEST_F(PlanChecks, a_long_prefix_with_a_folder_is_taken_whole) {
  put("1bna.pdb", test::read_file(test::test_data("1bna.pdb")));
  const std::string folder(200, 'f');
  const std::string name(100, 'n');
  fs::create_directory(dir_ / folder);
  // the name the prefix would have been cut to: a user's file there stays
  const std::string cut = folder + "/" + name.substr(0, 256 - folder.size() - 1) + "-pairs.txt";
  put(cut, "the user's\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"analyze", "-i=1bna.pdb", "-o=r.txt"},
        std::vector<std::string>{"mutate", "-i=1bna.pdb", "--mutation=A.DC1:G", "-o=m.pdb"}}) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> with_prefix = args;
    with_prefix.push_back("--prefix=" + folder + "/" + name);
    const child_result r = run_exe(dir_, with_prefix);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(test::read_file((dir_ / cut).string()), "the user's\n");
  }
  EXPECT_TRUE(fs::exists(dir_ / folder / (name + "-pairs.txt")));
  EXPECT_TRUE(fs::exists(dir_ / folder / (name + "-pairFrames.txt")));
}

}  // namespace
}  // namespace vask
