#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "files/file_locks.hpp"
#include "files/line_reader.hpp"
#include "support/settings.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "test_util.hpp"

namespace vask {

namespace {
namespace fs = std::filesystem;

// A fresh temporary directory that is also the working directory while the
// test runs (some routines work on fixed names in the working directory).
class file_dir : public ::testing::Test {
 protected:
  static void write(const std::string& name, const std::string& text) {
    FILE* fp = std::fopen(name.c_str(), "wb");
    std::fputs(text.c_str(), fp);
    std::fclose(fp);
  }
  test::scratch_cwd scratch_{"vask-file"};
  const std::string& dir_ = scratch_.path();
};
}  // namespace

TEST(open_file, PseudoNamesGiveTheStandardStreams) {
  EXPECT_EQ(open_file("-", "r"), stdin);
  EXPECT_EQ(open_file("stdin", "r"), stdin);
  EXPECT_EQ(open_file("-", "w"), stdout);  // "-" written is standard output
  EXPECT_EQ(open_file("-", "ab"), stdout);
  EXPECT_EQ(open_file("stdout", "r"), stdout);
  EXPECT_EQ(open_file("stderr", "w"), stderr);
  close_file(stdout);  // must leave the stream open
  close_file(nullptr);
  EXPECT_NE(std::fputs("", stdout), EOF);
  EXPECT_TRUE(exist_file("stderr"));
  EXPECT_TRUE(exist_file("-"));
  EXPECT_FALSE(exist_file(""));
}

TEST(open_file, FailureIsFatalWithTheSystemReason) {
  int status = 0;
  EXPECT_EQ(test::fatal_message([] { open_file("/no/such/dir/x.pdb", "r"); }, &status),
            "open_file </no/such/dir/x.pdb> failed: No such file or directory\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(test::fatal_message([] { open_file("", "r"); }),
            "open_file <> failed: No such file or directory\n");
  EXPECT_EQ(test::fatal_message([] { fail_nonexist_file("nope.txt"); }),
            "[e] file 'nope.txt' does not exist\n");
}

TEST_F(file_dir, RemoveNeverTouchesPseudoNames) {
  for (const char* name : {"stdin", "-", "stdout", "stderr"}) {
    SCOPED_TRACE(name);
    write(name, "keep");
    remove_file(name);
    EXPECT_TRUE(fs::exists(name));
  }
  remove_file("missing.txt");  // nothing happens
  write("gone.txt", "x");
  remove_file("gone.txt");
  EXPECT_FALSE(fs::exists("gone.txt"));
}

TEST_F(file_dir, SizesCopiesAndConcatenation) {
  create_empty_file("empty.txt");
  EXPECT_TRUE(is_empty_file("empty.txt"));
  write("a.txt", "line 1\nline 2\n");
  EXPECT_EQ(file_size("a.txt"), 14);
  remove_empty_file("a.txt");
  EXPECT_TRUE(fs::exists("a.txt"));
  remove_empty_file("empty.txt");
  EXPECT_FALSE(fs::exists("empty.txt"));

  copy_file("a.txt", "b.txt");
  EXPECT_EQ(test::read_file("b.txt"), "line 1\nline 2\n");
  {
    test::log_capture log;
    copy_file("a.txt", "a.txt");  // never truncates the source
    EXPECT_EQ(log.text(), "same source/destination file named: <a.txt>\n");
  }
  EXPECT_EQ(file_content("a.txt"), "line 1\nline 2\n");
  cat_file("a.txt", "b.txt");
  EXPECT_EQ(file_content("b.txt"), "line 1\nline 2\nline 1\nline 2\n");
  write("c.txt", "head\nline 1\nline 2\n");
  EXPECT_TRUE(same_text_files(1, "c.txt", "a.txt") == false);
  write("d.txt", "other\nline 1\nline 2\n");
  EXPECT_TRUE(same_text_files(1, "c.txt", "d.txt"));
  EXPECT_FALSE(same_text_files(0, "c.txt", "d.txt"));
  rename_file("d.txt", "e.txt");
  EXPECT_TRUE(fs::exists("e.txt"));
  EXPECT_EQ(test::fatal_message([] { rename_file("d.txt", "f.txt"); }),
            "file to be renamed <d.txt> does NOT exist!\n");
}

TEST_F(file_dir, LineReadersAndCleanText) {
  write("cfg.txt", "# header\n\n  pos1 = [1, 2, 3]  # first\r\nname = \"a # b\"\nlast");
  EXPECT_EQ(get_clean_filestr("cfg.txt"), "pos1 = [1, 2, 3] name = \"a # b\" last");
  EXPECT_EQ(get_filestr("cfg.txt"), "# header\n\n  pos1 = [1, 2, 3]  # first\nname = \"a # b\"\nlast\n");
  std::vector<std::string> lines = get_filelines("cfg.txt");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "last");
}

TEST(file_paths, BaseNamesAndExtensions) {
  unsetenv("OS");
  EXPECT_EQ(get_basename("a/b/c.pdb"), "c.pdb");
  EXPECT_EQ(get_basename("c.pdb"), "c.pdb");
  EXPECT_EQ(get_file_extension("dir.v2/file"), "");
  EXPECT_EQ(get_file_extension("a/b.c.pdb"), "pdb");
  EXPECT_EQ(basename_del_ext("a/b.c.pdb"), "b.c");
  EXPECT_EQ(basename_del_ext("a/b"), "b");
  EXPECT_EQ(basename_renew_ext("a/b.pdb", "json"), "b.json");
  std::string stem, ext;
  extract_path_two_parts("a/b.pdb", stem, ext);
  EXPECT_EQ(stem, "a/b");
  EXPECT_EQ(ext, ".pdb");
  extract_path_two_parts("a.d/b", stem, ext);
  EXPECT_EQ(stem, "a.d/b");
  EXPECT_EQ(ext, "");
  extract_path_two_parts("stdout", stem, ext);
  EXPECT_EQ(stem, "stdout");
  std::string dir = "x";
  add_end_slash(dir);
  add_end_slash(dir);
  EXPECT_EQ(dir, "x/");
  delete_end_slash(dir);
  EXPECT_EQ(dir, "x");
  EXPECT_TRUE(with_suffix_nc("out.JSON", ".json"));
  EXPECT_FALSE(with_suffix_nc("outxjson", ".json"));
  EXPECT_TRUE(with_prefix_nc("Triz-run", "triz"));

  setenv("OS", "Windows_NT", 1);
  EXPECT_EQ(get_basename("C:\\data\\x.pdb"), "x.pdb");
  EXPECT_EQ(basename_del_ext("C:\\d.v\\x"), "x");
  unsetenv("OS");
  EXPECT_EQ(get_basename("C:\\data\\x.pdb"), "C:\\data\\x.pdb");
}

// The lock file goes with the lock, and a process that opened the old file
// before it went holds nothing: the next taker locks the new file, and while
// it holds that one a further taker is refused.
TEST_F(file_dir, LockFileRemovedWithoutBreakingExclusion) {
  const int first = acquire_lock_file("l");
  ASSERT_GE(first, 0);
  const int stale = open("l", O_RDWR);  // opened while the first holder had it
  ASSERT_GE(stale, 0);
  EXPECT_EQ(acquire_lock_file("l"), -1);
  release_lock_file("l", first);
  EXPECT_FALSE(fs::exists("l"));
  EXPECT_EQ(flock(stale, LOCK_EX | LOCK_NB), 0);  // the old file: no one's lock any more
  const int second = acquire_lock_file("l");
  ASSERT_GE(second, 0);
  EXPECT_EQ(acquire_lock_file("l"), -1);
  release_lock_file("l", second);
  close(stale);
  EXPECT_FALSE(fs::exists("l"));
}

// A lock file is always empty and goes with the lock: a file with contents
// under the name is someone's data, refused and left as it was.
TEST_F(file_dir, LockRefusesAFileWithContents) {
  { std::ofstream("l") << "data\n"; }
  EXPECT_NE(test::fatal_message([] { acquire_lock_file("l"); }).find("[e] 'l' is not empty: refusing to use it"),
            std::string::npos);
  EXPECT_EQ(test::read_file("l"), "data\n");
}

// A shared file made anew gets the mode any new file gets under the
// process's mask, and the mask is read, never set: a file another thread
// makes meanwhile never gets a mode the mask forbids.
TEST_F(file_dir, SharedFileModeFollowsTheMaskLeftAlone) {
  const mode_t saved = ::umask(027);
  std::atomic<bool> done{false};
  std::atomic<long> unmasked{0};
  std::thread maker([&] {
    for (int k = 0; k < 3000; ++k) replace_shared_file("shared.txt", "text\n");
    done = true;
  });
  for (long k = 0; !done; ++k) {
    const std::string name = "probe" + std::to_string(k % 50);
    ::unlink(name.c_str());
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0640) ++unmasked;
    if (fd >= 0) ::close(fd);
  }
  maker.join();
  struct stat st {};
  ASSERT_EQ(::stat("shared.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(test::read_file("shared.txt"), "text\n");
  EXPECT_EQ(unmasked, 0) << "files made while the mask was changed";
  ::umask(saved);
}

// A size is read from the file's status: a FIFO is not opened (it would
// wait for a writer), a folder and a missing file are named.
TEST_F(file_dir, FileSizeNeverOpensTheFile) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  EXPECT_EQ(file_size("fifo"), 0);
  write("five", "12345");
  EXPECT_EQ(file_size("five"), 5);
  fs::create_directory("sub");
  EXPECT_EQ(test::fatal_message([] { file_size("sub"); }), "[e] 'sub' is a folder, not a file\n");
  EXPECT_EQ(test::fatal_message([] { file_size("none"); }), "open_file <none> failed: No such file or directory\n");
}

// Claimed inputs are never written over or removed, whatever the name used.
TEST_F(file_dir, ClaimedInputsAreGuarded) {
  forget_made_files();
  write("in.pdb", "ATOM\n");
  claim_input("input file", "in.pdb");
  EXPECT_EQ(test::fatal_message([] { claim_output("output file", "./in.pdb"); }),
            "[e] the output file './in.pdb' is the input file: refusing to overwrite it\n");
  EXPECT_EQ(test::fatal_message([] { create_file("in.pdb"); }),
            "[e] 'in.pdb' is the input file of this run: refusing to overwrite it\n");
  EXPECT_EQ(test::fatal_message([] { remove_file("./in.pdb"); }),
            "[e] './in.pdb' is the input file of this run: refusing to remove it\n");
  fs::create_symlink("in.pdb", "link.pdb");
  EXPECT_EQ(test::fatal_message([] { open_output("link.pdb"); }),
            "[e] 'link.pdb' is the input file of this run: refusing to overwrite it\n");
  claim_output("output file", "out.txt");
  EXPECT_EQ(test::fatal_message([] { claim_own_output("fixed-name file", "out.txt"); }),
            "[e] the output file and the fixed-name file are the same file 'out.txt'\n");
  EXPECT_EQ(test::read_file("in.pdb"), "ATOM\n");
  remove_made_file("in.pdb");  // not made by this run: kept
  forget_made_files();
  EXPECT_TRUE(fs::exists("in.pdb"));
}

// A dangling link is the file it would create when written through, so it
// clashes with that name; links that resolve elsewhere, loops and chains
// are compared by where they end.
TEST_F(file_dir, SameFileResolvesDanglingLinks) {
  fs::create_directory("sub");
  fs::create_symlink("vask-torsions.txt", "rep.txt");         // dangling, relative
  fs::create_symlink("rep.txt", "chain.txt");                 // a link to a dangling link
  fs::create_symlink("../made.txt", "sub/up.txt");            // relative to the link's own folder
  fs::create_symlink(dir_ + "/abs-target.txt", "abs.txt");    // absolute
  fs::create_symlink("loop-b.txt", "loop-a.txt");             // a loop never resolves
  fs::create_symlink("loop-a.txt", "loop-b.txt");
  write("real.txt", "x\n");
  ::link("real.txt", "hard.txt");
  struct row {
    const char *a, *b;
    bool same;
  };
  const row rows[] = {
      {"rep.txt", "vask-torsions.txt", true},
      {"rep.txt", "./vask-torsions.txt", true},
      {"chain.txt", "vask-torsions.txt", true},
      {"sub/up.txt", "made.txt", true},
      {"sub/up.txt", "sub/made.txt", false},
      {"abs.txt", "abs-target.txt", true},
      {"rep.txt", "other.txt", false},
      {"loop-a.txt", "vask-torsions.txt", false},
      {"hard.txt", "real.txt", true},
      {"rep.txt", "", false},
      {"rep.txt", "stdout", false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(same_file(r.a, r.b), r.same) << r.a << " vs " << r.b;
    EXPECT_EQ(same_file(r.b, r.a), r.same) << r.b << " vs " << r.a;
  }
  // the claim index finds the dangling link among the program's own names
  forget_claims();
  claim_auxiliary_names({"vask-pairs.pdb", "vask-torsions.txt"}, true);
  claim_output("output file", "other.txt");
  // a loop leads to no file: refused as an output, as a dangling link is
  EXPECT_EQ(test::fatal_message([] { claim_output("run log", "loop-a.txt"); }),
            "[e] cannot write the run log 'loop-a.txt': it is a link that leads to no file\n");
  EXPECT_EQ(test::fatal_message([] { claim_output("output file", "rep.txt"); }),
            "[e] the output file 'rep.txt' has the name of an auxiliary file this run writes or removes: rename "
            "it or choose another --prefix\n");
  forget_claims();
  // nothing was created through the links
  EXPECT_FALSE(fs::exists("vask-torsions.txt"));
  EXPECT_FALSE(fs::exists("made.txt"));
}

// Claims of many inputs (a long list) are looked up by inode and by path:
// a hard link, a dangling link and another spelling of any of them is found.
TEST_F(file_dir, ClaimsOfManyInputsFindEachOne) {
  forget_made_files();
  for (int k = 0; k < 2000; ++k) {
    const std::string name = "s" + std::to_string(k) + ".pdb";
    write(name, "ATOM\n");
    claim_input("listed file", name);
  }
  claim_input("listed file", "later.pdb");  // named, not there yet
  ::link("s1234.pdb", "hard.txt");
  fs::create_symlink("later.pdb", "dangling.txt");
  EXPECT_EQ(test::fatal_message([] { claim_output("output file", "hard.txt"); }),
            "[e] the output file 'hard.txt' is the listed file: refusing to overwrite it\n");
  EXPECT_EQ(test::fatal_message([] { claim_output("run log", "./s1999.pdb"); }),
            "[e] the run log './s1999.pdb' is the listed file: refusing to overwrite it\n");
  EXPECT_EQ(test::fatal_message([] { claim_output("program log", "dangling.txt"); }),
            "[e] the program log 'dangling.txt' is the listed file: refusing to overwrite it\n");
  EXPECT_EQ(test::fatal_message([] { create_file("hard.txt"); }),
            "[e] 'hard.txt' is the listed file of this run: refusing to overwrite it\n");
  claim_output("output file", "free.txt");  // no listed file: taken
  EXPECT_EQ(test::read_file("s1234.pdb"), "ATOM\n");
  forget_made_files();
  claim_output("output file", "hard.txt");  // a new run: the claims are gone
  forget_made_files();
}

TEST(get_sysfile, WorkingDirectoryThenHomeDirectory) {
  const test::scratch_cwd cwd("vask-util");
  mutable_gvars() = gvars_rec{};
  forget_data_file_reads();
  std::filesystem::create_directories("home/config");
  std::fclose(std::fopen("home/config/atomlist.dat", "w"));
  std::fclose(std::fopen("baselist.dat", "w"));
  EXPECT_EQ(get_sysfile("config", "baselist.dat"), "./baselist.dat");
  setenv("BELQO_VASK", (cwd.path() + "/home").c_str(), 1);
  EXPECT_EQ(get_sysfile("config", "atomlist.dat"), cwd.path() + "/home/config/atomlist.dat");
  get_sysfile("config", "atomlist.dat");
  EXPECT_EQ(data_file_reads("atomlist.dat"), 2);
  EXPECT_EQ(test::fatal_message([] { get_sysfile("config", "elements.dat"); }),
            "get_sysfile(): can't locate file [" + cwd.path() + "/home/config/elements.dat]\n");
  unsetenv("BELQO_VASK");
  EXPECT_EQ(test::fatal_message([] { get_sysdir("config", "elements.dat"); }),
            "get_sysdir(): can't locate directory with file [elements.dat]\n");
}

}  // namespace vask
