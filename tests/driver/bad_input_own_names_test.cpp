// The names a run finds by itself are claimed with the ones it is given: the
// base templates mutate looks up, the layer files a rebuild list names, the
// fixed names the sub-commands write; and a run refused by a claim or a lock
// leaves the logs it would have opened as they were. Each row would lose a
// user's file without its claim.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.hpp"

#include "driver/aux_files.hpp"
#include "driver/bad_input_fixture.hpp"
#include "files/run_start.hpp"
#include "interactions/project.hpp"
#include "modeling/mutation.hpp"
#include "pairing/plane.hpp"
#include "schematics/alchemy_schematic.hpp"
#include "schematics/alignment.hpp"
#include "support/log.hpp"
#include "files/own_names.hpp"
#include "support/settings.hpp"

namespace vask {
namespace {
using namespace bad_input;

const std::string kRefused = "refusing to overwrite it";

// A base template as a user keeps one: the cytosine of the duplex's first pair.
std::string cytosine_template(const std::string& duplex) {
  std::string text;
  std::istringstream in(duplex);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM", 0) == 0 && line.substr(17, 10) == " DC A   1 ") text += line + "\n";
  return text;
}

// The atoms of one residue pair of the duplex: a layer of a rebuild list.
std::string layer(const std::string& duplex, const std::string& a, const std::string& b) {
  std::string text;
  std::istringstream in(duplex);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM", 0) == 0 && (line.substr(17, 10) == a || line.substr(17, 10) == b)) text += line + "\n";
  return text;
}

TEST_F(BadInput, FoundAndOwnNamesAreClaimedBeforeAnythingOpens) {
  const std::string duplex = test::read_file(test::test_data("1bna.pdb"));
  const std::string complex = test::read_file(test::test_data("1qf6.pdb"));  // protein contacts in its stems
  const std::string dna_complex = test::read_file(test::test_data("1a73-assembly-1.cif"));  // protein-DNA
  const std::string tmpl = cytosine_template(duplex);
  ASSERT_FALSE(tmpl.empty());
  const std::string to_c = "--entry=chain=A num=1 to=C";
  const std::string layers = "l1.pdb 0 0 0 0 0 0\nl2.pdb 0 0 3.4 0 0 36\n";
  const std::string l1 = layer(duplex, " DC A   1 ", " DG B  24 "), l2 = layer(duplex, " DG A   2 ", " DC B  23 ");
  const std::string models = "MODEL        1\nENDMDL\n";
  const std::string pars =  // three pairs of 1bna's step parameters
      "# 3 (no. of base pairs)\n#bp\n"
      "C-G -0.42 -0.27 0.06 2.76 -14.20 -3.67 -0.36 0.15 3.52 -3.40 6.42 40.31\n"
      "G-C -0.02 -0.27 0.25 -4.46 -10.85 -4.02 0.50 0.23 3.52 0.80 -4.73 38.15\n"
      "C-G 0.00 -0.25 0.21 -6.94 -3.93 -2.35 -0.32 0.69 3.04 3.63 7.95 24.47\n";
  const std::vector<bad_case> cases = {
      // mutate's base template, found in the working folder or the template folder
      {"mutate: the model naming the template", {{"x.pdb", duplex}, {"frame___C.pdb", tmpl}},
       {"mutate", "-i=x.pdb", to_c, "-o=frame___C.pdb"}, 1,
       "[e] the output file 'frame___C.pdb' is the base template: " + kRefused},
      {"mutate: the model naming the template by another name", {{"x.pdb", duplex}, {"frame___C.pdb", tmpl}},
       {"mutate", "-i=x.pdb", to_c, "-o=./frame___C.pdb"}, 1,
       "[e] the output file './frame___C.pdb' is the base template: " + kRefused},
      {"mutate: the model naming the template of the folder",
       {{"x.pdb", duplex}, {"tpl/", ""}, {"tpl/frame___C.pdb", tmpl}},
       {"mutate", "-i=x.pdb", to_c, "--folder=tpl/", "-o=tpl/frame___C.pdb"}, 1,
       "[e] the output file 'tpl/frame___C.pdb' is the base template: " + kRefused},
      {"mutate: the valid-mutation list naming the template of the folder",
       {{"x.pdb", duplex}, {"tpl/", ""}, {"tpl/frame___C.pdb", tmpl}},
       {"mutate", "-i=x.pdb", to_c, "--folder=tpl", "--valid=tpl/frame___C.pdb", "-o=m.pdb"}, 1,
       "[e] the valid-mutation list 'tpl/frame___C.pdb' is the base template: " + kRefused},
      {"mutate: a self target's template", {{"x.pdb", duplex}, {"frame___C.pdb", tmpl}},
       {"mutate", "-i=x.pdb", "--entry=chain=A num=1 to=self", "-o=frame___C.pdb"}, 1,
       "[e] the output file 'frame___C.pdb' is the base template: " + kRefused},
      // a file named inside another file
      {"rebuild: the model naming a listed layer", {{"lay.txt", layers}, {"l1.pdb", l1}, {"l2.pdb", l2}},
       {"rebuild", "--unit-in-frame", "--par-file=lay.txt", "-o=l2.pdb"}, 1,
       "[e] the output file 'l2.pdb' is the layer file: " + kRefused},
      // the program's own names
      {"project: the report naming the stem contact models", {{"x.pdb", complex}, {"stem-contacts.pdb", models}},
       {"project", "-i=x.pdb", "--id-name=stem", "-o=stem-contacts.pdb"}, 1,
       "[e] the output file and the fixed-name file are the same file 'stem-contacts.pdb'"},
      {"project: the report naming an amino acid's contact models", {{"x.pdb", duplex}, {"glu-contacts.pdb", models}},
       {"project", "-i=x.pdb", "--id-name=glu", "-o=glu-contacts.pdb"}, 1,
       "[e] the output file and the fixed-name file are the same file 'glu-contacts.pdb'"},
      {"project: the report naming the stacked tetrads", {{"x.pdb", duplex}, {"stacked-3tetrads.pdb", models}},
       {"project", "-i=x.pdb", "--id-name=tetrad", "-o=stacked-3tetrads.pdb"}, 1,
       "[e] the output file and the fixed-name file are the same file 'stacked-3tetrads.pdb'"},
      {"project: the report naming the AYY list", {{"x.pdb", duplex}, {"AYYs-list.txt", "# x 1\n"}},
       {"project", "-i=x.pdb", "--id-name=ayy", "-o=AYYs-list.txt"}, 1,
       "[e] the output file and the fixed-name file are the same file 'AYYs-list.txt'"},
      // a rebuild claims the frame list and the echo of the parameters where it writes them
      {"rebuild: the model naming the parameter echo", {{"p.txt", pars}},
       {"rebuild", "--par-file=p.txt", "-o=vask-rebuildPars.txt"}, 1,
       "[e] the output file and the fixed-name file are the same file 'vask-rebuildPars.txt'"},
      {"rebuild: the model naming the frame list", {{"p.txt", pars}}, {"rebuild", "--par-file=p.txt", "-o=vask-frames.txt"},
       1, "[e] the output file and the frame list are the same file 'vask-frames.txt'"},
      {"rebuild: the model of layers naming the frame list", {{"lay.txt", layers}, {"l1.pdb", l1}, {"l2.pdb", l2}},
       {"rebuild", "--unit-in-frame", "--par-file=lay.txt", "-o=vask-frames.txt"}, 1,
       "[e] the output file and the frame list are the same file 'vask-frames.txt'"},
      {"analyze: the report naming its step parameters", {{"x.pdb", duplex}},
       {"analyze", "-i=x.pdb", "--rebuild", "-o=vask-dsStepPars.txt"}, 1,
       "[e] the output file and the auxiliary file are the same file 'vask-dsStepPars.txt'"},
      // names of the program's own that this run does not write are the user's to take
      {"analyze: a report under the step parameters' name without --rebuild", {{"x.pdb", duplex}},
       {"analyze", "-i=x.pdb", "-o=vask-dsStepPars.txt"}, 0, ""},
      {"analyze: a report under the pair frames' name in Curves+ frames", {{"x.pdb", duplex}},
       {"analyze", "-i=x.pdb", "--duplex=cehs", "-o=vask-pairFrames.txt"}, 0, ""},
      // the plane-contact files are the debug setting's: claimed with it alone
      {"main: a report under a plane-contact file's name without --debug", {{"x.pdb", duplex}},
       {"-i=x.pdb", "-o=vask-planePairs.pdb"}, 0, ""},
      {"main: the report naming a plane-contact file with --debug", {{"x.pdb", duplex}},
       {"-i=x.pdb", "--debug", "-o=vask-planePairs.pdb"}, 1,
       "[e] the output file and the debug file are the same file 'vask-planePairs.pdb'"},
      // the valid-mutation list is written, and removed, by a run that applies entries alone
      {"mutate: the enumeration under the valid-mutation list's name", {{"x.pdb", duplex}},
       {"mutate", "-i=x.pdb", "--enum", "-o=valid-mutations.dat"}, 0, ""},
      {"mutate: the model naming the valid-mutation list", {{"x.pdb", duplex}},
       {"mutate", "-i=x.pdb", to_c, "-o=valid-mutations.dat"}, 1,
       "[e] the output file and the valid-mutation list are the same file 'valid-mutations.dat'"},
      {"analyze: the run log naming the Curves+ debug file", {{"x.pdb", duplex}, {"helix-U-P.dat", "kept\n"}},
       {"analyze", "-i=x.pdb", "--duplex=curve", "-o=r.txt", "--run-log=helix-U-P.dat"}, 1,
       "[e] the run log and the fixed-name file are the same file 'helix-U-P.dat'"},
      {"analyze: the report naming the pair list", {{"x.pdb", duplex}, {"vask-pairs.txt", "# 1\n1 24\n"}},
       {"analyze", "-i=x.pdb", "-o=vask-pairs.txt"}, 1,
       "[e] the output file and the auxiliary file are the same file 'vask-pairs.txt'"},
      {"analyze: the report naming the nucleotide list", {{"x.pdb", duplex}, {"vask-nts.txt", "# 1\n1\n"}},
       {"analyze", "-i=x.pdb", "--ss", "-o=vask-nts.txt"}, 1,
       "[e] the output file and the auxiliary file are the same file 'vask-nts.txt'"},
      {"mutate: the model naming the pairs' ensemble", {{"x.pdb", duplex}, {"vask-pairs.pdb", models}},
       {"mutate", "-i=x.pdb", to_c, "-o=vask-pairs.pdb"}, 1,
       "[e] the output file and the auxiliary file are the same file 'vask-pairs.pdb'"},
      {"mutate: a verbose run's model naming the loop search's special cases",
       {{"x.pdb", test::read_file(test::test_data("1y26.pdb"))}, {"vask-specials.pdb", models}},
       {"mutate", "-i=x.pdb", "--entry=num=1 to=C", "--verbose=9", "-o=vask-specials.pdb"}, 1,
       "[e] the output file and the auxiliary file are the same file 'vask-specials.pdb'"},
      {"task: the fitted model naming the fit's frame", {{"x.pdb", duplex}, {"vask-rotmat.txt", "kept\n"}},
       {"task", "--ls-fit-files=x.pdb,x.pdb", "-o=vask-rotmat.txt"}, 1,
       "[e] the output file and the transformation-matrix file are the same file 'vask-rotmat.txt'"},
      {"task: the alignment naming its scores", {{"x.pdb", complex}, {"match_scores.dat", "kept\n"}},
       {"task", "--align-str=x.pdb:x.pdb", "-o=match_scores.dat"}, 1,
       "[e] the output file and the fixed-name file are the same file 'match_scores.dat'"},
      {"task: the alignment naming a structure's frames", {{"x.pdb", complex}, {"aa2nt_frames_x.dat", "kept\n"}},
       {"task", "--align-str=x.pdb:x.pdb", "-o=aa2nt_frames_x.dat"}, 1,
       "[e] the output file and the fixed-name file are the same file 'aa2nt_frames_x.dat'"},
      // one plan never names one file twice: the second frames would replace the first
      {"task: two aligned structures of one base name",
       {{"d1/", ""}, {"d1/x.cif", dna_complex}, {"d2/", ""}, {"d2/x.cif", dna_complex}},
       {"task", "--align-str=d1/x.cif d2/x.cif", "-o=a.txt"}, 1,
       "[e] 'd1/x.cif' and 'd2/x.cif' have one base name: the relative frames of both would be written to "
       "'aa2nt_frames_x.dat'\n"},
      {"main: the run log naming an auxiliary file", {{"x.pdb", duplex}, {"vask-stems.pdb", models}},
       {"-i=x.pdb", "-o=r.txt", "--run-log=vask-stems.pdb"}, 1,
       "[e] the run log 'vask-stems.pdb' has the name of an auxiliary file this run writes or removes"},
      {"main: the nucleotide list naming the pairs' ensemble", {{"x.pdb", duplex}, {"vask-pairs.pdb", models}},
       {"-i=x.pdb", "-o=r.txt", "--nts-list-out=vask-pairs.pdb"}, 1,
       "[e] the nucleotide-list output 'vask-pairs.pdb' has the name of an auxiliary file this run writes or removes"},
      // the clean-up removes the fixed names of every sub-command too: a log
      // under one of them would be removed by the run that writes it
      {"main: the clean-up's run log naming search's results", {{"search-results.csv", "kept,results\n"}},
       {"--cleanup", "--run-log=search-results.csv"}, 1,
       "[e] the run log 'search-results.csv' has the name of an auxiliary file this run writes or removes"},
      {"main: the clean-up's run log naming a rebuild's frames", {{"vask-frames.txt", "kept\n"}},
       {"--cleanup", "--run-log=vask-frames.txt"}, 1,
       "[e] the run log 'vask-frames.txt' has the name of an auxiliary file this run writes or removes"},
      // a data file of the working folder, read in place of the installed one
      // when the built-in tables are off
      {"main: the run log naming the folder's base list", {{"x.pdb", duplex}, {"baselist.dat", "DC   C\nDG   G\n"}},
       {"-i=x.pdb", "-o=r.txt", "--stand-alone=no", "--run-log=baselist.dat"}, 1,
       "[e] the run log 'baselist.dat' is the data file: " + kRefused},
      // the locks' names: a file under one would be written into the lock and
      // removed with it when the run ends; refused as the main command refuses them
      {"analyze: the report naming the prefix lock", {{"x.pdb", duplex}}, {"analyze", "-i=x.pdb", "--rebuild", "-o=vask-lock"},
       1, "[e] the output file and the lock file are the same file 'vask-lock'"},
      {"analyze: the run log naming the prefix lock", {{"x.pdb", duplex}},
       {"analyze", "-i=x.pdb", "-o=r.txt", "--run-log=vask-lock"}, 1,
       "[e] the run log and the lock file are the same file 'vask-lock'"},
      {"analyze: the program log naming the prefix lock", {{"x.pdb", duplex}},
       {"analyze", "-i=x.pdb", "-o=r.txt", "--prg-log=vask-lock"}, 1,
       "[e] the program log and the lock file are the same file 'vask-lock'"},
      {"analyze: the matrix file naming the prefix lock", {{"x.pdb", duplex}},
       {"analyze", "-i=x.pdb", "-o=r.txt", "--trx-file=vask-lock"}, 1,
       "[e] the transformation-matrix file and the lock file are the same file 'vask-lock'"},
      {"analyze: the report naming another prefix's lock", {{"x.pdb", duplex}},
       {"analyze", "-i=x.pdb", "--prefix=p", "-o=p-lock"}, 1,
       "[e] the output file and the lock file are the same file 'p-lock'"},
      {"search: the hits naming search's lock", {{"x.pdb", duplex}},
       {"search", "--query=x.pdb", "--target=x.pdb", "-o=search-lock"}, 1,
       "[e] the output file and the lock file are the same file 'search-lock'"},
      {"triz: the report naming triz's lock", {{"x.pdb", duplex}}, {"triz", "-i=x.pdb", "-o=triz-lock"}, 1,
       "[e] the output file and the lock file are the same file 'triz-lock'"},
      {"mutate: the model naming the folder's lock", {{"x.pdb", duplex}},
       {"mutate", "-i=x.pdb", to_c, "-o=vask-fixed-names.lock"}, 1,
       "[e] the output file and the lock file are the same file 'vask-fixed-names.lock'"},
      {"fiber: the model naming the prefix lock", {}, {"fiber", "--seq=ACGT", "-o=vask-lock"}, 1,
       "[e] the output file and the lock file are the same file 'vask-lock'"},
      // claims before logs: the kept results are not emptied by the log
      {"search: the run log naming the kept results", {{"x.pdb", duplex}, {"search-results.csv", "kept,results\n"}},
       {"search", "--query=x.pdb", "--target=x.pdb", "-o=s.txt", "--run-log=search-results.csv"}, 1, ""},
  };
  for (const bad_case& c : cases) {
    check(c);
    // the folder's template, which check() does not look into
    if (fs::exists(root_ / "work" / "tpl")) {
      EXPECT_EQ(test::read_file((root_ / "work" / "tpl" / "frame___C.pdb").string()), tmpl) << c.name;
    }
  }
  // the refusal goes to standard error, not into the kept results
  const child_result r = run_exe(root_ / "work", {"search", "--query=x.pdb", "--target=x.pdb", "-o=s.txt",
                                                  "--run-log=search-results.csv"});
  EXPECT_NE(r.err.find("[e] the run log and the results file are the same file 'search-results.csv'"),
            std::string::npos)
      << r.err;
}

// The round trip of the manual's table of auxiliary files: a rebuild from
// parameters writes the frames it used, and a rebuild from that frame list
// reads them and writes no frame list of its own.
TEST_F(WorkFolder, RebuildReadsTheFrameListARebuildWrote) {
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "x.pdb");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"analyze", "-i=x.pdb", "--rebuild", "-o=a.txt"},
                                               {"rebuild", "--par-file=vask-dsStepPars.txt", "-o=r.pdb"}}) {
    const child_result r = run_exe(dir_, args);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err.substr(0, 2000);
  }
  const std::string frames = test::read_file((dir_ / "vask-frames.txt").string());
  ASSERT_NE(frames.find("frames"), std::string::npos) << frames.substr(0, 200);
  const child_result r = run_exe(dir_, {"rebuild", "--frame-file=vask-frames.txt", "-o=again.pdb"});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_NE(test::read_file((dir_ / "again.pdb").string()).find("ATOM"), std::string::npos);
  EXPECT_EQ(test::read_file((dir_ / "vask-frames.txt").string()), frames);
}

// The residues of a structure that a line of its PDB text belongs to.
std::string residues_of(const std::string& pdb, const std::function<bool(const std::string&)>& keep) {
  std::string text;
  std::istringstream in(pdb);
  for (std::string line; std::getline(in, line);)
    if ((line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0) && keep(line)) text += line + "\n";
  return text;
}

// Names that depend on the data or on the input's name come from the one
// place that claims them: a sound run ends with status 0 and its files (no
// "[e] internal error"), a user's name among them is refused before
// anything opens, and no name derived from standard input reads as an
// option.
TEST_F(WorkFolder, NamesFromTheDataOrTheInputAreTheClaimedOnes) {
  // a uridine and a selenomethionine (MSE) in contact (4lck's C.U9 and A.MSE62)
  const std::string mse = residues_of(test::read_file(test::test_data_unzipped("4lck.pdb")), [](const std::string& l) {
    return (l.substr(21, 5) == "C   9") || (l.substr(21, 5) == "A  62");
  });
  // 1kx5's I.DC-49 renamed 5-methyl-C, with its partner and the two lysines it touches
  const std::string methyl = residues_of(test::read_file(test::test_data_unzipped("1kx5.pdb")), [](const std::string& l) {
    const char chain = l[21];
    const int num = std::stoi(l.substr(22, 4));
    return (chain == 'I' && num >= -51 && num <= -47) || (chain == 'J' && num >= 47 && num <= 51) ||
           (chain == 'D' && (num == 12 || num == 24));
  });
  std::string m5c;
  {
    std::istringstream in(methyl);
    for (std::string line; std::getline(in, line);)
      m5c += (line.substr(17, 10) == " DC I -49 " ? "HETATM" + line.substr(6, 11) + "5CM" + line.substr(20) : line) + "\n";
  }
  ASSERT_NE(mse.find("MSE A  62"), std::string::npos);
  ASSERT_NE(m5c.find("5CM I -49"), std::string::npos);
  const std::string duplex = test::read_file(test::test_data("1bna.pdb"));
  std::string long_path;  // past the 511 bytes a structure's file name keeps
  while (long_path.size() < 600) long_path += "./";
  long_path += "m.pdb";
  struct row {
    std::string name;
    std::map<std::string, std::string> files;  // "NAME/" is a folder
    std::vector<std::string> args;
    std::string stdin_text;  // standard input when not empty
    const char* env;
    int status;
    std::vector<std::string> made;  // with status 0; with 1, the message
  };
  const std::vector<row> rows = {
      {"triz: a contact with an amino acid outside the twenty", {{"x.pdb", mse}},
       {"triz", "-i=x.pdb", "--auxfile", "-o=r.txt"}, "", nullptr, 0, {"U-mse.pdb", "r.txt"}},
      {"triz: the input named as a contact's model file", {{"U-mse.pdb", mse}},
       {"triz", "-i=U-mse.pdb", "--auxfile", "-o=r.txt"}, "", nullptr, 1,
       {"[e] the per-contact model file 'U-mse.pdb' is the input file: refusing to overwrite it"}},
      {"triz: the run log named as a contact's model file", {{"x.pdb", mse}},
       {"triz", "-i=x.pdb", "--auxfile", "-o=r.txt", "--run-log=U-mse.pdb"}, "", nullptr, 1,
       {"[e] the run log and the per-contact model file are the same file 'U-mse.pdb'"}},
      {"triz --methyl: an input named '.m6'", {{".m6", m5c}},
       {"triz", "-i=.m6", "--methyl", "-o=r.txt"}, "", nullptr, 0, {".m6-5mC.pdb", ".m6-5mC.txt"}},
      {"triz --methyl: an input path past 511 bytes", {{"m.pdb", m5c}},
       {"triz", "-i=" + long_path, "--methyl", "-o=r.txt"}, "", nullptr, 0, {"m-5mC.pdb", "m-5mC.txt"}},
      {"triz --methyl: OS=Windows_NT and a folder in -i", {{"sub/", ""}, {"sub/m.pdb", m5c}},
       {"triz", "-i=sub/m.pdb", "--methyl", "-o=r.txt"}, "", "OS=Windows_NT", 0, {"m-5mC.pdb", "m-5mC.txt"}},
      {"triz --methyl: the structure from standard input", {},
       {"triz", "-i=-", "--methyl", "-o=r.txt"}, m5c, nullptr, 0, {"stdin-5mC.pdb", "stdin-5mC.txt"}},
      {"main --blocview: the structure from standard input", {},
       {"-i=-", "--blocview", "-o=r.pml"}, duplex, nullptr, 0, {"stdin-bestview.pdb", "stdin.r3d", "r.pml"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    for (const auto& [name, text] : r.files)
      name.back() == '/' ? (void)fs::create_directory(dir_ / name) : put(name, text);
    const std::string input = (root_ / "elsewhere" / "stdin.pdb").string();
    std::ofstream(input) << r.stdin_text;
    const child_result c = run_exe(dir_, r.args, {.stdin_path = r.stdin_text.empty() ? nullptr : input.c_str(),
                                                  .env = r.env});
    ASSERT_FALSE(c.timed_out);
    ASSERT_EQ(c.signal, 0);
    EXPECT_EQ(c.status, r.status) << c.err.substr(0, 2000);
    EXPECT_EQ(c.err.find("internal error"), std::string::npos) << c.err.substr(0, 2000);
    if (r.status == 0) {
      for (const std::string& name : r.made) {
        EXPECT_GT(fs::exists(dir_ / name) ? fs::file_size(dir_ / name) : 0u, 0u) << name;
      }
    } else {
      EXPECT_NE(c.err.find(r.made[0]), std::string::npos) << c.err.substr(0, 2000);
    }
    for (const auto& [name, text] : r.files) {
      if (name.back() != '/') {
        EXPECT_EQ(test::read_file((dir_ / name).string()), text) << name << " changed";
      }
    }
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_NE(entry.path().filename().string()[0], '-') << "a name read as an option: " << entry.path();
  }
}

// The program's own names a command writes or removes are the ones its claim
// step claimed, taken from the same plan: each planned name, there before
// as an earlier run's file, is written anew or removed (none is claimed
// that the run leaves alone), and nothing else appears but the run's
// outputs, and the listed files of the main command and analyze. An
// earlier run's file under every other name of the table stays as it was:
// a removal outside the plan (the debug files under their PDB names in an
// mmCIF run, an Alchemy piece or the valid-mutation list of a run that does
// not plan it) loses it. A name written without its claim ends the run
// with "[e] internal error".
TEST_F(WorkFolder, OwnNamesARunWritesAreTheOnesItClaimed) {
  struct row {
    std::string name;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::function<std::vector<std::string>()> planned;  // with the settings the options give
    bool listed_too = false;  // the main command's listed files may appear, and its clean-up's names go
  };
  auto with_debug = [] { return plane_contact_debug_files(true, Gvars.output_format); };
  auto mutate_plan = [](const std::string& entries) {
    mutate_settings s;
    s.entries = entries;
    const mutate_files files = plan_mutate_files(s, {});
    std::vector<std::string> names = files.names();
    names.push_back(files.valid);
    return names;
  };
  const std::string trna = test::read_file(test::test_data("1ehz.pdb"));
  const std::string riboswitch = test::read_file(test::test_data("1y26.pdb"));  // special cases in its loops
  const std::string complex = test::read_file(test::test_data("1qf6.pdb"));    // protein contacts in its stems
  const std::string xyz = "3\ntitle\nC 0 0 0\nN 1.5 0 0\nO 0 1.5 0\n";
  const std::vector<row> rows = {
      {"main --alcfile", {{"x.pdb", trna}}, {"-i=x.pdb", "--alcfile=all", "-o=o.alc"},
       [] { return plan_alc_files().names(); }},
      // every piece goes, those the selection does not write again too
      {"main --alcfile=block", {{"x.pdb", trna}}, {"-i=x.pdb", "--alcfile=block", "-o=o.alc"},
       [] { return plan_alc_files().names(); }},
      {"main --debug", {{"x.pdb", trna}}, {"-i=x.pdb", "--debug", "-o=r.txt"}, with_debug, true},
      {"main --debug in mmCIF output", {{"x.pdb", trna}}, {"-i=x.pdb", "--debug", "--cif-output", "-o=r.txt"},
       [&] {
         mutable_gvars().output_format = 2;
         return with_debug();
       },
       true},
      // removed, and none written again
      {"main --debug --auxfile=no", {{"x.pdb", trna}}, {"-i=x.pdb", "--debug", "--auxfile=no", "-o=r.txt"},
       with_debug, true},
      {"analyze --debug", {{"x.pdb", trna}}, {"analyze", "-i=x.pdb", "--debug", "-o=a.txt"}, with_debug, true},
      {"task --debug", {{"x.pdb", trna}}, {"task", "-i=x.pdb", "--debug", "--frame-pair=first", "-o=m.pdb"},
       with_debug},
      {"mutate --verbose=9", {{"x.pdb", riboswitch}}, {"mutate", "-i=x.pdb", "--entry=num=1 to=C", "--verbose=9", "-o=m.pdb"},
       [&] {
         VERBOSITY = 9;
         return mutate_plan("num=1 to=C");
       }},
      // an entry that cannot be used: the list is made anew and removed again
      {"mutate, no entry accepted", {{"x.pdb", trna}}, {"mutate", "-i=x.pdb", "--entry=nosuch=1", "-o=m.pdb"},
       [&] { return mutate_plan("nosuch=1"); }},
      {"mutate --debug in mmCIF output", {{"x.pdb", riboswitch}},
       {"mutate", "-i=x.pdb", "--entry=num=1 to=C", "--debug", "--cif-output", "-o=m.pdb"},
       [&] {
         mutable_gvars().output_format = 2;
         std::vector<std::string> names = with_debug();
         for (const std::string& name : mutate_plan("num=1 to=C")) names.push_back(name);
         return names;
       }},
      {"project --id-name=stem", {{"x.pdb", complex}}, {"project", "-i=x.pdb", "--id-name=stem", "-o=r.txt"},
       [] { return project_own_files(PROJECT_STEM_CONTACTS); }},
      {"task --align-str", {{"x.cif", test::read_file(test::test_data("1a73-assembly-1.cif"))}},
       {"task", "--align-str=x.cif:x.cif", "-o=a.txt"}, [] { return plan_alignment_files("x.cif:x.cif").names(); }},
      {"task --ls-fit-xyz", {{"a.xyz", xyz}}, {"task", "--ls-fit-files=a.xyz a.xyz", "--ls-fit-xyz", "-o=f.xyz"},
       [] {
         return std::vector<std::string>{own_fixed_name("xyzfile1.dat"), own_fixed_name("xyzfile2.dat"),
                                         prefixed_name("rotmat.txt")};
       }},
  };
  const std::string stale = "an earlier run's file\n";
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start_run("belqo-vask");
    const long verbosity = VERBOSITY;
    const std::vector<std::string> planned = r.planned();
    const std::vector<std::string> listed = r.listed_too ? auxiliary_names() : std::vector<std::string>{};
    VERBOSITY = verbosity;
    start_run("belqo-vask");
    ASSERT_FALSE(planned.empty());
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    for (const auto& [name, text] : r.files) put(name, text);
    for (const std::string& name : planned) put(name, stale);
    std::set<std::string> allowed(planned.begin(), planned.end());
    allowed.insert(listed.begin(), listed.end());
    for (const std::string& a : r.args)
      if (a.rfind("-o=", 0) == 0) allowed.insert(a.substr(3));
    // an earlier run's file under each other name of the table, PDB and mmCIF
    std::set<std::string> others;
    for (const own_name& row : own_names_table) {
      if (row.lock) continue;
      for (const std::string& name : {own_file_name(row), cif_twin(own_file_name(row))})
        if (!name.empty() && allowed.count(name) == 0 && r.files.count(name) == 0) others.insert(name);
    }
    for (const std::string& name : others) put(name, stale);
    allowed.insert(others.begin(), others.end());
    const child_result c = run_exe(dir_, r.args);
    ASSERT_FALSE(c.timed_out);
    const size_t said = c.err.rfind("[e] ");
    EXPECT_EQ(c.status, 0) << c.err.substr(said == std::string::npos ? 0 : said, 2000);
    for (const std::string& name : others) {
      EXPECT_EQ(fs::exists(dir_ / name) ? test::read_file((dir_ / name).string()) : "(removed)", stale)
          << name << " is not in the run's plan";
    }
    for (const auto& [name, text] : r.files) {
      allowed.insert(name);
      EXPECT_EQ(test::read_file((dir_ / name).string()), text) << name << " changed";
    }
    for (const std::string& name : planned) {
      EXPECT_FALSE(fs::exists(dir_ / name) && test::read_file((dir_ / name).string()) == stale)
          << name << " is claimed but neither written nor removed";
    }
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_EQ(allowed.count(entry.path().filename().string()), 1u) << "not claimed: " << entry.path().filename();
  }
}

// A FIFO under a template's name is no template: the look-up passes over it
// (the built-in base is used) rather than waiting on it for ever.
TEST_F(WorkFolder, MutateTemplateLookUpTakesRegularFilesOnly) {
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "x.pdb");
  ASSERT_EQ(::mkfifo((dir_ / "frame___C.pdb").c_str(), 0644), 0);
  const std::string fifo = (dir_ / "frame___C.pdb").string();
  const child_result r = run_exe(dir_, {"mutate", "-i=x.pdb", "--entry=chain=A num=1 to=C", "-o=m.pdb"},
                                 {.watched_fifo = fifo.c_str()});
  ASSERT_FALSE(r.timed_out) << r.watcher_note;
  EXPECT_FALSE(r.fifo_opened) << "waited on the FIFO";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(test::read_file((dir_ / "m.pdb").string()).find(" C A   1"), std::string::npos)
      << "the mutated base is missing";
}

// The bind file from standard input is read once: its templates are claimed
// and its sites built from that one reading.
TEST_F(WorkFolder, CompositeBindFileFromStandardInput) {
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "t.pdb");
  put("b.txt", "5 t.pdb\n");
  const std::string sites = (dir_ / "b.txt").string();
  const child_result r = run_exe(dir_, {"composite", "--bind-file=-", "--seq=ACGTACGTACGTACGTACGTACGT", "-o=m.pdb"},
                                 {.stdin_path = sites.c_str()});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 3000);
  EXPECT_EQ(r.err.find("no valid binding sites"), std::string::npos) << r.err.substr(0, 3000);
  EXPECT_NE(test::read_file((dir_ / "m.pdb").string()).find("ATOM"), std::string::npos);
}

// A second run with the same prefix is refused by the lock before any log
// opens: a log the runs share keeps what it held.
TEST_F(WorkFolder, PrefixLockRefusesBeforeTheLogsOpen) {
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "x.pdb");
  const struct {
    const char* name;
    const char* lock;
    std::vector<std::string> args;
  } cases[] = {
      {"main", "vask-lock", {"-i=x.pdb", "-o=r.txt", "--run-log=shared.log"}},
      {"search", "search-lock", {"search", "--query=x.pdb", "--target=x.pdb", "-o=s.txt", "--run-log=shared.log"}},
      {"mutate", "vask-lock", {"mutate", "-i=x.pdb", "--enum", "-o=m.txt", "--run-log=shared.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("shared.log", "an earlier run's log\n");
    const int fd = ::open((dir_ / c.lock).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const child_result r = run_exe(dir_, c.args);
    ::close(fd);
    fs::remove(dir_ / c.lock);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[e] another run is using prefix"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_file((dir_ / "shared.log").string()), "an earlier run's log\n");
  }
}

// A project report added to by a gathering loop: a write that fails (the
// file may grow no further, as on a full disk) leaves the report as it was,
// with no cut row for the next run to add after.
TEST_F(WorkFolder, ProjectReportAddedWholeOrNotAtAll) {
  fs::copy_file(test::test_data("1qf6.pdb"), dir_ / "x.pdb");
  std::string earlier;
  while (earlier.size() < 16000) earlier += "  1abc B.LYS12 area=100   nts=2  A.G1,A.C2 -- an earlier row\n";
  put("rep.txt", earlier);
  const std::vector<std::string> args = {"project", "-i=x.pdb", "--id-name=stem", "-o=rep.txt"};
  child_result r = run_exe(dir_, args, {.max_file_bytes = static_cast<long>(earlier.size()) + 10});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find("[e] an output file could not be written completely: 'rep.txt'"), std::string::npos)
      << r.err.substr(0, 2000);
  EXPECT_EQ(test::read_file((dir_ / "rep.txt").string()), earlier) << "a cut row was left";
  // with room, the same run adds its rows after the earlier ones
  r = run_exe(dir_, args);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  const std::string now = test::read_file((dir_ / "rep.txt").string());
  EXPECT_EQ(now.rfind(earlier, 0), 0u);
  EXPECT_GT(now.size(), earlier.size());
  EXPECT_EQ(now.back(), '\n');
}

}  // namespace
}  // namespace vask
