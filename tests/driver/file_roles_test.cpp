// One file, one role: a name the user gives for an output holds the user's
// content alone, whatever own file it is named like, and an input is known
// by its file however it comes in (a name, standard input, /dev/stdin) and
// is never written or removed. A report named like an own file got that
// file's models over it (or began with NUL bytes where the own file was
// written at its own offsets), and the report listed itself as an auxiliary
// file; a structure fed on standard input under an own name was removed or
// replaced by the run it fed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "test_util.hpp"

#include "driver/bad_input_fixture.hpp"

namespace vask {
namespace {
using namespace bad_input;

// The text without what names the run's own report: the echoed command line
// and the JSON's "command", and the time lines a second run writes anew.
std::string steady_report(const std::string& text, const std::string& name) {
  std::string kept;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    at = end;
    if (line.starts_with("Command: ") || line.starts_with("Time used: ") || line.starts_with("Date and time: "))
      continue;
    for (size_t k; (k = line.find(name)) != std::string::npos;) line.replace(k, name.size(), "NAME");
    // the JSON's times and command line
    line = std::regex_replace(line, std::regex("\"(start_at|finish_at|time_used|command)\":\"[^\"]*\""), "\"$1\":\"\"");
    kept += line;
  }
  return kept;
}

// The names a report or its JSON lists as the run's auxiliary files.
std::vector<std::string> listed_auxiliary_files(const std::string& text) {
  std::vector<std::string> names;
  const size_t list = text.find("additional file");
  if (list != std::string::npos) {
    size_t at = text.find('\n', list);
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] == ' ') {
      const size_t end = text.find('\n', at + 1);
      const std::string line = text.substr(at + 1, end - at - 1);
      const size_t first = line.find_first_not_of(" 0123456789");
      names.push_back(line.substr(first, line.find(' ', first) - first));
      at = end;
    }
  }
  for (size_t at = text.find("\"auxfiles\""); at != std::string::npos && (at = text.find("\"name\":\"", at)) != std::string::npos;) {
    at += 8;
    names.push_back(text.substr(at, text.find('"', at) - at));
  }
  return names;
}

class FileRoles : public WorkFolder {
 protected:
  // Each name in the work folder with its inode and text.
  std::map<std::string, std::string> folder() const {
    std::map<std::string, std::string> state;
    for (const auto& e : fs::directory_iterator(dir_)) {
      struct stat st {};
      lstat(e.path().c_str(), &st);
      state[e.path().filename().string()] = std::to_string(st.st_ino) + ":" + test::read_file(e.path().string());
    }
    return state;
  }
  void clear() {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "x.pdb") fs::remove_all(e.path());
  }
};

// The option names the user's file, NAME in its words; the same run with a
// neutral name shows what the file must hold (the command line's echo of
// the name aside), and no listing names the user's file.
TEST_F(FileRoles, AUsersOutputUnderAnOwnNameHoldsTheUsersContentAlone) {
  struct user_file {
    const char* structure;
    std::vector<std::string> args;  // NAME stands for the user's file
    const char* name;               // an own name of the run's
  };
  const user_file cases[] = {
      // the pair ensemble was written over the pair list
      {"1ehz.pdb", {"-i=x.pdb", "--pair-list-out=NAME"}, "vask-pairs.pdb"},
      {"1ehz.pdb", {"-i=x.pdb", "--auxfile=no", "--pair-list-out=NAME"}, "vask-pairs.pdb"},
      // the report overwritten by models, or preceded by NUL bytes
      {"1ehz.pdb", {"-i=x.pdb", "--cleanup=no", "-o=NAME"}, "vask-kissingLoops.pdb"},
      {"1ehz.pdb", {"-i=x.pdb", "--cleanup=no", "-o=NAME"}, "vask-summary.csv"},
      {"1ehz.pdb", {"-i=x.pdb", "--cleanup=no", "--json", "-o=NAME"}, "vask-pairs.txt"},
      {"1gid.pdb", {"-i=x.pdb", "--cleanup=no", "-o=NAME"}, "vask-zippers.pdb"},
      {"1gid.pdb", {"-i=x.pdb", "--cleanup=no", "-o=NAME"}, "vask-stackingPairsPerHelix.pdb"},
      // the report listed itself as an auxiliary file
      {"1ehz.pdb", {"-i=x.pdb", "--cleanup=no", "-o=NAME"}, "vask-specials.pdb"},
      {"1ehz.pdb", {"-i=x.pdb", "--cleanup=no", "-o=r.out", "--run-log=NAME"}, "vask-summary.csv"},
  };
  for (const user_file& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.name);
    clear();
    fs::copy_file(test::test_data(c.structure), dir_ / "x.pdb", fs::copy_options::overwrite_existing);
    auto with = [&](const std::string& name) {
      std::vector<std::string> words;
      for (std::string w : c.args) {
        if (const size_t k = w.find("NAME"); k != std::string::npos) w.replace(k, 4, name);
        words.push_back(w);
      }
      return words;
    };
    const child_result neutral = run_exe(dir_, with("user.out"));
    ASSERT_EQ(neutral.status, 0) << neutral.err.substr(0, 2000);
    const std::string expected = steady_report(test::read_file((dir_ / "user.out").string()), "user.out");
    clear();
    const child_result r = run_exe(dir_, with(c.name));
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    const std::string got = test::read_file((dir_ / c.name).string());
    EXPECT_TRUE(steady_report(got, c.name) == expected)
        << "the user's file differs from the same run's under a neutral name: " << got.substr(0, 300);
    for (const std::string& listed : listed_auxiliary_files(got)) EXPECT_NE(listed, c.name) << "listed as an own file";
  }
  // where the run writes the own file under that name, it is refused before
  // anything changes, as ever
  clear();
  fs::copy_file(test::test_data("1ehz.pdb"), dir_ / "x.pdb", fs::copy_options::overwrite_existing);
  const auto before = folder();
  const child_result r = run_exe(dir_, {"-i=x.pdb", "--cleanup=no", "-o=vask-stems.pdb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has the name of an auxiliary file this run writes or removes"), std::string::npos) << r.err;
  EXPECT_EQ(folder(), before);
}

// A file under an own name fed as the input, by its name, on standard input
// ("-", "stdin") or as /dev/stdin: each way ends as the named one does, and
// the file keeps its bytes and its inode.
TEST_F(FileRoles, AnInputUnderAnOwnNameIsKeptHoweverItComesIn) {
  struct own_input {
    const char* structure;
    std::vector<std::string> args;  // IN stands for the way the input comes in
    const char* name;
    int status;  // as the named input ends
  };
  const own_input cases[] = {
      // an earlier release's name, removed by the clean-up: refused
      {"1ehz.pdb", {"-i=IN", "-o=r.out"}, "vask-composite.pdb", 1},
      // an ensemble the analysis writes: refused
      {"1ehz.pdb", {"-i=IN", "-o=r.out"}, "vask-pairs.pdb", 1},
      {"1ehz.pdb", {"-i=IN", "-o=r.out"}, "vask-2ndstrs.dbn", 1},
      // analyze's earlier file, read and so kept out of its clean-up
      {"1bna.pdb", {"analyze", "-i=IN", "-o=r.out"}, "vask-ssStepPars.txt", 0},
      {"1bna.pdb", {"analyze", "-i=IN", "-o=r.out"}, "vask-dsStepPars.txt", 0},
      // mutate's list of the mutations it applied: refused
      {"1bna.pdb", {"mutate", "-i=IN", "--entry=chain=B name=DT num=19 to=DC", "-o=m.pdb"}, "valid-mutations.dat", 1},
  };
  for (const own_input& c : cases) {
    for (const std::string way : {"NAME", "-", "stdin", "/dev/stdin"}) {
      SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.name + " as " + way);
      clear();
      const std::string text = test::read_file(test::test_data(c.structure));
      put(c.name, text);
      struct stat was {};
      ASSERT_EQ(stat((dir_ / c.name).c_str(), &was), 0);
      std::vector<std::string> words;
      for (std::string w : c.args) {
        if (const size_t k = w.find("IN"); k != std::string::npos) w.replace(k, 2, way == "NAME" ? c.name : way);
        words.push_back(w);
      }
      const std::string in = (dir_ / c.name).string();
      const child_result r = run_exe(dir_, words, {.stdin_path = way == "NAME" ? nullptr : in.c_str()});
      EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
      struct stat now {};
      ASSERT_EQ(stat((dir_ / c.name).c_str(), &now), 0) << "removed";
      EXPECT_EQ(now.st_ino, was.st_ino);
      EXPECT_EQ(test::read_file(in), text);
    }
  }
}

}  // namespace
}  // namespace vask
