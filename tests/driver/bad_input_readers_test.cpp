// The structure readers against what a careless user or an attacker feeds
// them: endless streams on every way in, pipes that can be read only once,
// CR line ends and mmCIF files without a column the reader once required;
// and the small files beside a structure (PyMOL command files, nucleotide
// lists, data files in the working folder) and the view option likewise.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/bad_input_fixture.hpp"
#include "fifo_feeder.hpp"

namespace vask::bad_input {
namespace {

using namespace bad_input;

// An input without line ends stops at the line bound: at once, in little
// memory, with the line readers' message, however it comes in.
TEST_F(WorkFolder, an_endless_input_stops_at_the_line_bound) {
  fs::create_symlink("/dev/zero", dir_ / "zero.cif");
  fs::create_symlink("/dev/zero", dir_ / "zero.pdb");
  fs::create_symlink("/dev/zero", dir_ / "zero");
  {
    // a large file without line ends: sparse, so it costs no disk
    std::ofstream(dir_ / "flat.cif", std::ios::binary) << "";
    fs::resize_file(dir_ / "flat.cif", 2ull << 30);
  }
  struct endless_case {
    std::vector<std::string> args;
    const char* stdin_path;
    const char* message;
  };
  const std::vector<endless_case> cases = {
      {{"-i=zero.cif"}, nullptr, "[e] zero.cif, line 1: longer than 1048576 bytes"},
      {{"-i=zero.pdb"}, nullptr, "[e] zero.pdb, line 1: longer than 1048576 bytes"},
      {{"-i=zero"}, nullptr, "[e] zero, line 1: longer than 1048576 bytes"},
      {{"-i=zero", "--cif"}, nullptr, "[e] zero, line 1: longer than 1048576 bytes"},
      {{"-i=flat.cif"}, nullptr, "[e] flat.cif, line 1: longer than 1048576 bytes"},
      {{"-i=-"}, "/dev/zero", "[e] -, line 1: longer than 1048576 bytes"},
      {{"-i=stdin"}, "/dev/zero", "[e] stdin, line 1: longer than 1048576 bytes"},
      {{"-i=/dev/stdin"}, "/dev/zero", "[e] /dev/stdin, line 1: longer than 1048576 bytes"},
      {{"-i=-", "--cif"}, "/dev/zero", "[e] -, line 1: longer than 1048576 bytes"},
      {{"-i=/dev/stdin", "--pdb"}, "/dev/zero", "[e] /dev/stdin, line 1: longer than 1048576 bytes"},
  };
  // the sanitizers reserve more address space than any such limit
  const long limit_mb = kSanitized ? 0 : 256;
  // a child's peak counts the test process it was forked from, which grows
  // as the suite runs: memory is measured against a small run's
  std::ofstream(dir_ / "small.pdb") << join(trna_atoms(50));
  const long base_kb = run_exe(dir_, {"-i=small.pdb", "-o=small.txt"}).max_rss_kb;
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-o=out.txt");
    SCOPED_TRACE(args.front() + (c.args.size() > 1 ? " " + c.args[1] : std::string()));
    child_result r = run_exe(dir_, args, {.stdin_path = c.stdin_path, .max_memory_mb = limit_mb});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_LT(r.cpu_seconds, kSanitized ? 10.0 : 2.0);
    EXPECT_LT(r.max_rss_kb - base_kb, kSanitized ? 512 * 1024 : 64 * 1024) << "kB more than a small run";
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "zero.cif"));
  EXPECT_EQ(fs::file_size(dir_ / "flat.cif"), 2ull << 30);
}

// The pair list of a run (with --pair-only it names no file, so runs on
// different names of one structure compare whole).
std::string pairs_of(const fs::path& dir, const std::vector<std::string>& args, const char* stdin_path = nullptr) {
  std::vector<std::string> all = args;
  all.push_back("--pair-only");
  all.push_back("-o=pairs.txt");
  child_result r = run_exe(dir, all, {.stdin_path = stdin_path});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  std::string pairs = test::read_file((dir / "pairs.txt").string());
  fs::remove(dir / "pairs.txt");
  return pairs;
}

// A pipe is read once: mmCIF or PDB through /dev/stdin or a named pipe
// without an extension (as a shell's <(zcat x.cif.gz) gives) reads as the
// file, not as what is left after a first look at it.
TEST_F(WorkFolder, a_pipe_is_read_once) {
  for (const char* source : {"1ehz.cif", "1ehz.pdb"}) {
    SCOPED_TRACE(source);
    const std::string text = test::read_file(test::test_data(source));
    put(source, text);
    const std::string expected = pairs_of(dir_, {std::string("-i=") + source});
    ASSERT_NE(expected.find("List of 34 base pairs"), std::string::npos);
    {
      test::fifo_feeder pipe((root_ / "elsewhere" / "in-pipe").string(), text);
      ASSERT_TRUE(pipe.ok());
      EXPECT_EQ(pairs_of(dir_, {"-i=/dev/stdin"}, pipe.path().c_str()), expected) << "through /dev/stdin";
    }
    {
      test::fifo_feeder pipe((root_ / "elsewhere" / "in-pipe").string(), text);
      ASSERT_TRUE(pipe.ok());
      EXPECT_EQ(pairs_of(dir_, {"-i=" + pipe.path()}), expected) << "a named pipe";
    }
    {
      test::fifo_feeder pipe((root_ / "elsewhere" / "in-pipe").string(), text);
      ASSERT_TRUE(pipe.ok());
      EXPECT_EQ(pairs_of(dir_, {"-i=-"}, pipe.path().c_str()), expected) << "standard input";
    }
  }
  // an ensemble is not scanned from a pipe (the scan would use it up): one model is read
  test::fifo_feeder pipe((root_ / "elsewhere" / "in-pipe").string(), test::read_file(test::test_data("2koc.cif")));
  child_result r = run_exe(dir_, {"-i=" + pipe.path(), "--nmr", "-o=out.txt"});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find("[w] an ensemble is read from a file, not from a pipe or device: one model is read"),
            std::string::npos)
      << r.err.substr(0, 2000);
}

// 1ehz.cif with each line passed through edit, joined with line_end.
std::string edited_cif(const std::function<bool(std::string&)>& edit, const char* line_end = "\n") {
  const std::string text = test::read_file(test::test_data("1ehz.cif"));
  std::string out;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (edit(line)) out += line + line_end;
  }
  return out;
}

// An mmCIF file is mmCIF however its lines end and whether it names the
// elements or not: the same pairs as the original. One whose atom loop lacks
// a required tag is an error, never an empty analysis with status 0.
TEST_F(WorkFolder, mmcif_variants_read_as_the_original) {
  put("1ehz.cif", test::read_file(test::test_data("1ehz.cif")));
  const std::string expected = pairs_of(dir_, {"-i=1ehz.cif"});
  ASSERT_NE(expected.find("List of 34 base pairs"), std::string::npos);
  auto keep = [](std::string&) { return true; };
  put("cr.cif", edited_cif(keep, "\r"));
  put("cr-named-txt.txt", edited_cif(keep, "\r"));
  put("crlf.cif", edited_cif(keep, "\r\n"));
  put("untyped.cif", edited_cif([](std::string& l) {
        if (l.rfind("_atom_site.type_symbol", 0) == 0) return false;
        if (l.rfind("ATOM ", 0) == 0 || l.rfind("HETATM ", 0) == 0) {
          // the third value of the row
          size_t a = l.find_first_not_of(' ', l.find(' ', l.find_first_not_of(' ', l.find(' '))));
          l.erase(a, l.find(' ', a) - a);
        }
        return true;
      }));
  for (const char* name : {"cr.cif", "cr-named-txt.txt", "crlf.cif", "untyped.cif"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pairs_of(dir_, {std::string("-i=") + name}), expected);
  }
  put("noz.cif", edited_cif([](std::string& l) { return l.rfind("_atom_site.Cartn_z", 0) != 0; }));
  put("noz", edited_cif([](std::string& l) { return l.rfind("_atom_site.Cartn_z", 0) != 0; }));
  for (const char* name : {"-i=noz.cif", "-i=noz"}) {
    SCOPED_TRACE(name);
    child_result r = run_exe(dir_, {name, "-o=out.txt"});
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("its _atom_site loop lacks required tags"), std::string::npos) << r.err.substr(0, 2000);
  }
}

// A run of the main command on a small structure with more words, in a
// folder holding files: how it ended, checked as every row of the table is.
struct small_file_case {
  std::string name;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;  // after -i=x.pdb
  int status;
  std::string message;  // expected in the run log
  const char* stdin_path = nullptr;
};

void check_small_file_case(const fs::path& dir, const small_file_case& c) {
  SCOPED_TRACE(c.name);
  for (const auto& [name, text] : c.files) std::ofstream(dir / name, std::ios::binary) << text;
  std::vector<std::string> args{"-i=x.pdb"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const child_result r = run_exe(dir, args, {.stdin_path = c.stdin_path});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a terminal escape in the run log";
  EXPECT_LT(r.cpu_seconds, kSanitized ? 10.0 : 2.0);
  EXPECT_LT(fs::file_size(dir.parent_path() / "stderr.txt"), 1u << 20) << "run log of a runaway reader";
  for (const auto& [name, text] : c.files) {
    EXPECT_EQ(test::read_file((dir / name).string()), text) << name << " changed";
    fs::remove(dir / name);
  }
}

// PyMOL command files, nucleotide lists and the data files a working folder
// may hold are read within the bounds of a list: /dev/zero, /dev/urandom,
// standard input and a million lines end the read at once with a message;
// a line a list cannot use is echoed without its control characters.
TEST_F(WorkFolder, small_files_beside_a_structure_end_at_their_bounds) {
  put("x.pdb", join(trna_atoms(90)));
  std::string comments;
  for (int k = 0; k <= 1000000; ++k) comments += "#\n";
  std::string ones;
  for (int k = 0; k <= 1000000; ++k) ones += "1\n";
  const std::string escapes = "\x1b[2J\x1b]0;owned\x07\n1\n";
  const std::string too_long = ": longer than 1048576 bytes -- not read further";
  const std::string too_many = ", line 1000001: more than 1000000 lines -- not read further";
  const std::string not_finite = "]: a value that is not a finite number";
  const std::vector<std::string> cartoon{"--cartoon-block=ray", "-o=c.pml"};
  const std::vector<std::string> data_files{"--stand-alone=no", "-o=out.txt"};
  const std::string elements = test::read_file(std::string(VASK_DATA_DIR) + "/config/elements.dat");
  const std::string atoms = test::read_file(std::string(VASK_DATA_DIR) + "/config/atomlist.dat");
  auto with = [](std::vector<std::string> a, const std::string& more) {
    a.push_back(more);
    return a;
  };
  const std::vector<small_file_case> cases = {
      {"PyMOL command file /dev/zero", {}, with(cartoon, "--pymol-cmd-file=/dev/zero"), 1,
       "[e] /dev/zero, line 1" + too_long},
      {"block command file /dev/urandom", {}, with(cartoon, "--block-pml-file=/dev/urandom"), 1,
       "more than 16777216 bytes -- not read further"},
      {"cartoon command file on standard input", {}, with(cartoon, "--cartoon-cmd-file=-"), 1,
       "[e] -, line 1" + too_long, "/dev/zero"},
      {"cartoon command file of 1,000,001 lines", {{"c.txt", comments}}, with(cartoon, "--cartoon-cmd-file=c.txt"), 1,
       "[e] c.txt" + too_many},
      {"nucleotide list /dev/urandom", {}, {"--nts-list-inp=/dev/urandom", "-o=out.txt"}, 1,
       "a NUL byte -- not a list of nucleotides"},
      {"nucleotide list of 1,000,001 lines", {{"l.txt", ones}}, {"--nts-list-inp=l.txt", "-o=out.txt"}, 1,
       "[e] l.txt" + too_many},
      {"nucleotide list with terminal escapes", {{"l.txt", escapes}}, {"--nts-list-inp=l.txt", "-o=out.txt"}, 0,
       "[w] ignore invalid entry: '?[2J?]0;owned?'"},
      {"pair list with terminal escapes", {{"l.txt", escapes}}, {"--pair-list-inp=l.txt", "-o=out.txt"}, 1,
       "[w] ignore invalid entry: '?[2J?]0;owned?'"},
      // the data files are read in this order, each only when the ones before it are good
      {"element table of 1,000,001 lines in the working folder", {{"elements.dat", comments}}, data_files, 1,
       "[e] ./elements.dat" + too_many},
      {"atom list of 1,000,001 lines in the working folder", {{"elements.dat", elements}, {"atomlist.dat", comments}},
       data_files, 1, "[e] ./atomlist.dat" + too_many},
      {"base list of 1,000,001 lines in the working folder",
       {{"elements.dat", elements}, {"atomlist.dat", atoms}, {"baselist.dat", comments}}, data_files, 1,
       "[e] ./baselist.dat" + too_many},
      {"a view turned by inf", {}, {"--view-rot=z:inf", "-o=out.txt"}, 1, "[e] option [--view-rot=z:inf" + not_finite},
      {"a view turned by nan", {}, {"--view-rot=x:nan", "-o=out.txt"}, 1, "[e] option [--view-rot=x:nan" + not_finite},
      {"a view turned by -inf about an axis", {}, {"--view-rot=1:0:0:-inf", "-o=out.txt"}, 1,
       "[e] option [--view-rot=1:0:0:-inf" + not_finite},
      {"a view origin of inf", {}, {"--view-rot=o:inf", "-o=out.txt"}, 1, "[e] option [--view-rot=o:inf" + not_finite},
      {"a view setting of no known form", {}, {"--view-rot=z:abc", "-o=out.txt"}, 0,
       "[i] skip unrecognized setting: Z ABC\n"},
  };
  for (const auto& c : cases) check_small_file_case(dir_, c);
}

// The sub-commands' lists echo a line they cannot use as the main command's
// lists do: without its control characters.
TEST_F(WorkFolder, sub_command_lists_echo_printable_lines) {
  put("x.pdb", join(trna_atoms(90)));
  put("l.txt", "\x1b[2J\x1b]0;owned\x07\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"analyze", "-i=x.pdb", "--ss-input=l.txt", "-o=o.txt"},
        std::vector<std::string>{"rebuild", "--par-file=l.txt", "-o=m.pdb"}}) {
    SCOPED_TRACE(args.front());
    const child_result r = run_exe(dir_, args);
    EXPECT_NE(r.err.find("[w] ignore invalid entry: '?[2J?]0;owned?'"), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a terminal escape in the run log";
  }
}

// A FIFO whose writer closes is read to its end into the script.
TEST_F(WorkFolder, a_command_file_from_a_fifo_is_read_to_its_end) {
  put("x.pdb", join(trna_atoms(90)));
  test::fifo_feeder pipe((root_ / "elsewhere" / "cmd-pipe").string(), "set ray_shadow, on\r\nturn x, 30");
  ASSERT_TRUE(pipe.ok());
  const child_result r = run_exe(dir_, {"-i=x.pdb", "--cartoon-block=ray", "--pymol-cmd-file=" + pipe.path(),
                                        "-o=c.pml"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_NE(test::read_file((dir_ / "c.pml").string()).find("\nset ray_shadow, on\nturn x, 30\n\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vask::bad_input
