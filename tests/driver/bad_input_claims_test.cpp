// Every option that names a file the run reads, in every command, against
// every kind of file the run writes (report, run log, program log): the
// written name is the read file itself or a hard link of it. The run must
// refuse with "[e] ..." and status 1 before anything is opened, the read
// file (and its link) unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "test_util.hpp"

#include "driver/bad_input_fixture.hpp"

namespace vask {
namespace {
using namespace bad_input;

// One file-naming option: the files the run needs, its arguments with "@"
// where the clashing output goes, and the read file it must not touch.
struct read_option {
  std::string name;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  std::string target;
};

class Claims : public WorkFolder {
 protected:
  // The run with "@" replaced by out (-o=@, --run-log=@, ...), after the
  // folder is made afresh, with "link.dat" a hard link of the target.
  void expect_refused(const read_option& o, const std::string& output_option, const std::string& out) {
    SCOPED_TRACE(o.name + " / " + output_option + out);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    for (const auto& [name, text] : o.files) put(name, text);
    ASSERT_EQ(::link((dir_ / o.target).c_str(), (dir_ / "link.dat").c_str()), 0);
    std::vector<std::string> args;
    bool placed = false;
    for (const std::string& a : o.args) {
      if (a == "@") {
        args.push_back(output_option + out);
        placed = true;
      } else {
        args.push_back(a);
      }
    }
    if (!placed) args.push_back(output_option + out);
    const child_result r = run_exe(dir_, args);
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("[e] "), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("'" + out + "'"), std::string::npos) << "the message names the file: " << r.err.substr(0, 2000);
    for (const auto& [name, text] : o.files)
      EXPECT_EQ(test::read_file((dir_ / name).string()), text) << name << " changed";
    EXPECT_EQ(test::read_file((dir_ / "link.dat").string()), o.files.at(o.target)) << "the link changed";
    EXPECT_EQ(fs::hard_link_count(dir_ / o.target), 2u) << "the target was replaced";
  }
};

TEST_F(Claims, no_written_file_is_a_file_the_run_reads) {
  const std::string pdb = join(trna_atoms(90));
  const std::string view = "position: [0 0 0]\nx_axis: [1 0 0]\ny_axis: [0 1 0]\nz_axis: [0 0 1]\n";
  const std::string list = "in.pdb\ntwo.pdb\n";
  const std::vector<read_option> options = {
      // the main command
      {"input", {{"in.pdb", pdb}}, {"-i=in.pdb"}, "in.pdb"},
      {"list file", {{"in.pdb", pdb}, {"l.txt", list}, {"two.pdb", pdb}}, {"--ilist=l.txt"}, "l.txt"},
      {"listed structure", {{"in.pdb", pdb}, {"l.txt", list}, {"two.pdb", pdb}}, {"--ilist=l.txt"}, "two.pdb"},
      {"nucleotide list", {{"in.pdb", pdb}, {"n.txt", "A.G1\n"}}, {"-i=in.pdb", "--nt-list-inp=n.txt"}, "n.txt"},
      {"pair list", {{"in.pdb", pdb}, {"p.txt", "1 2\n"}}, {"-i=in.pdb", "--pair-list-inp=p.txt"}, "p.txt"},
      {"G4 list", {{"in.pdb", pdb}, {"g.txt", "A.G1 A.G2 A.G3 A.G4\n"}}, {"-i=in.pdb", "--g4-list=g.txt"}, "g.txt"},
      {"block configuration", {{"in.pdb", pdb}, {"b.txt", "x\n"}}, {"-i=in.pdb", "--block-config=b.txt"}, "b.txt"},
      {"PyMOL command file", {{"in.pdb", pdb}, {"c.pml", "x\n"}}, {"-i=in.pdb", "--pymol-cmd-file=c.pml"}, "c.pml"},
      {"view matrix", {{"in.pdb", pdb}, {"v.txt", view}}, {"-i=in.pdb", "--view-mat=v.txt"}, "v.txt"},
      {"view alignment", {{"in.pdb", pdb}, {"v.txt", view}}, {"-i=in.pdb", "--view-align=v.txt"}, "v.txt"},
      // the sub-commands
      {"analyze input", {{"in.pdb", pdb}}, {"analyze", "-i=in.pdb"}, "in.pdb"},
      {"analyze single-strand input", {{"in.pdb", pdb}, {"s.txt", "1\n"}}, {"analyze", "-i=in.pdb", "--ss-input=s.txt"}, "s.txt"},
      {"analyze pair-list input", {{"in.pdb", pdb}, {"d.txt", "1 2\n"}}, {"analyze", "-i=in.pdb", "--duplex-input=d.txt"}, "d.txt"},
      {"analyze frame file", {{"f.txt", "x\n"}}, {"analyze", "--frame=f.txt"}, "f.txt"},
      {"rebuild parameters", {{"p.par", "x\n"}}, {"rebuild", "--par-file=p.par"}, "p.par"},
      {"rebuild frames", {{"p.par", "x\n"}, {"f.txt", "x\n"}}, {"rebuild", "--par-file=p.par", "--frame-file=f.txt"}, "f.txt"},
      {"mutate input", {{"in.pdb", pdb}}, {"mutate", "-i=in.pdb", "--enum"}, "in.pdb"},
      {"mutate list", {{"in.pdb", pdb}, {"m.txt", "x\n"}}, {"mutate", "-i=in.pdb", "--list=m.txt"}, "m.txt"},
      {"fiber sequence", {{"s.txt", "ACGT\n"}}, {"fiber", "--seq-file=s.txt"}, "s.txt"},
      {"triz input", {{"in.pdb", pdb}}, {"triz", "-i=in.pdb"}, "in.pdb"},
      {"project input", {{"in.pdb", pdb}}, {"project", "-i=in.pdb"}, "in.pdb"},
      {"search query", {{"in.pdb", pdb}, {"t.pdb", pdb}}, {"search", "--query=in.pdb", "--target=t.pdb"}, "in.pdb"},
      {"search target", {{"in.pdb", pdb}, {"t.pdb", pdb}}, {"search", "--query=in.pdb", "--target=t.pdb"}, "t.pdb"},
      {"search target list", {{"in.pdb", pdb}, {"t.pdb", pdb}, {"l.txt", "t.pdb\n"}}, {"search", "--query=in.pdb", "--target-list=l.txt"}, "l.txt"},
      {"search listed target", {{"in.pdb", pdb}, {"t.pdb", pdb}, {"l.txt", "t.pdb\n"}}, {"search", "--query=in.pdb", "--target-list=l.txt"}, "t.pdb"},
      {"task input", {{"in.pdb", pdb}}, {"task", "-i=in.pdb", "--o2"}, "in.pdb"},
      {"task Alchemy file", {{"a.alc", "x\n"}}, {"task", "--alc2mol=a.alc"}, "a.alc"},
      {"task fitted file", {{"a.pdb", pdb}, {"b.pdb", pdb}}, {"task", "--ls-fit-files=a.pdb b.pdb"}, "a.pdb"},
      {"task second fitted file", {{"a.pdb", pdb}, {"b.pdb", pdb}}, {"task", "--ls-fit-files=a.pdb b.pdb"}, "b.pdb"},
      {"task aligned structure", {{"a.pdb", pdb}, {"b.pdb", pdb}}, {"task", "--align-str=a.pdb:b.pdb"}, "b.pdb"},
      {"composite sequence", {{"s.txt", "ACGT\n"}, {"b.txt", "1 t.pdb\n"}, {"t.pdb", pdb}},
       {"composite", "--seq-file=s.txt", "--bind-file=b.txt"}, "s.txt"},
      {"composite binding sites", {{"s.txt", "ACGT\n"}, {"b.txt", "1 t.pdb\n"}, {"t.pdb", pdb}},
       {"composite", "--seq-file=s.txt", "--bind-file=b.txt"}, "b.txt"},
      {"composite template", {{"s.txt", "ACGT\n"}, {"b.txt", "1 t.pdb\n"}, {"t.pdb", pdb}},
       {"composite", "--seq-file=s.txt", "--bind-file=b.txt"}, "t.pdb"},
  };
  for (const read_option& o : options) {
    const bool list_run = o.args.front() == "--ilist=l.txt";
    for (const std::string& out : {o.target, std::string("link.dat")}) {
      expect_refused(o, list_run ? "-o=one:" : "-o=", out);
      expect_refused(o, "--run-log=", out);
      expect_refused(o, "--prg-log=", out);
    }
  }
}

// The merge reads both files before it writes: its report may replace one
// of them, but a log (opened first) may not.
TEST_F(Claims, merge_inputs_are_kept_from_the_logs) {
  const std::string pdb = join(trna_atoms(90));
  const read_option merge{"task merged file", {{"a.pdb", pdb}, {"b.pdb", pdb}}, {"task", "--merge-files=a.pdb b.pdb", "-o=out.pdb"}, "a.pdb"};
  for (const std::string& out : {std::string("a.pdb"), std::string("link.dat")}) {
    expect_refused(merge, "--run-log=", out);
    expect_refused(merge, "--prg-log=", out);
  }
}

// A written name that is a dangling link to a name the run makes itself
// would be written through, then replaced by that file: refused at once,
// as every user's name that is a link to no file is.
TEST_F(Claims, dangling_link_to_an_auxiliary_name) {
  put("in.pdb", join(trna_atoms(90)));
  fs::create_symlink("vask-torsions.txt", dir_ / "rep.txt");
  const child_result r = run_exe(dir_, {"-i=in.pdb", "-o=rep.txt"});
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find("[e] cannot write the output file 'rep.txt': it is a link that leads to no file"),
            std::string::npos) << r.err.substr(0, 2000);
  EXPECT_TRUE(fs::is_symlink(dir_ / "rep.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "vask-torsions.txt"));
}

// Standard output sent to a file and named again as /dev/stdout (or
// /proc/self/fd/1, /dev/fd/1) is that stream: the run log was opened at the
// file's start over the report, and then refused as one file named twice.
// Written through the descriptor, as "-" and "stdout" are, both texts are
// whole in the file.
TEST_F(Claims, one_stream_spelt_two_ways) {
  put("in.pdb", join(trna_atoms(90)));
  for (const char* log : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1", "stdout"}) {
    SCOPED_TRACE(log);
    const child_result r = run_exe(dir_, {"-i=in.pdb", "--auxfiles=no", "-o=-", std::string("--run-log=") + log});
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_NE(r.out.find("List of"), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("Processing file 'in.pdb'"), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("Time used: "), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_EQ(r.err, "");
  }
}

// A list run's own reports (<output><base>.out) are claimed before the first
// structure: one that is a hard link of a listed file stops the run before
// any report is written.
TEST_F(Claims, list_reports_claimed_before_the_first_structure) {
  const std::string pdb = join(trna_atoms(90));
  put("a.pdb", pdb);
  put("b.pdb", pdb);
  put("l.txt", "a.pdb\nb.pdb\n");
  ASSERT_EQ(::link((dir_ / "a.pdb").c_str(), (dir_ / "r-b.out").c_str()), 0);
  const child_result r = run_exe(dir_, {"--ilist=l.txt", "-o=r-"});
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find("[e] the report file 'r-b.out' is one of the listed input files"), std::string::npos) << r.err.substr(0, 2000);
  EXPECT_EQ(test::read_file((dir_ / "a.pdb").string()), pdb);
  EXPECT_FALSE(fs::exists(dir_ / "r-a.out")) << "nothing is written before the claims pass";
}

}  // namespace
}  // namespace vask
