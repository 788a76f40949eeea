// Bad input: a file a run reads that is there but closed to it, or a folder
// in its place, named by any option of any command. Every such input is
// found in the claim step, in the main input's words, before the run writes
// or replaces anything.
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>

#include "bad_input_fixture.hpp"
#include "driver/other_user.hpp"

namespace vask::bad_input {
namespace {

// Runs each (command, option) that names a file for the run to read, the
// file spoilt by spoil (closed to the run, a folder in its place): refused
// with the message of the spoilt name before the first write, the report
// made beforehand and the folder as they were; a list's structure alone is
// reported in its place, and a clean-up reads nothing.
class InputOptions : public OtherUser {
 protected:
  // folders: a list's entry that is no file is passed over as the lists
  // pass over whatever is not a coordinate file, rather than refused or
  // reported in its place
  void check_each_input_option(const std::function<void(const fs::path&)>& spoil,
                               const std::function<std::string(const std::string&)>& message, bool folders) {
    const std::string pdb = test::read_file(test::test_data("1bna.pdb"));
    put("1ehz.pdb", test::read_file(test::test_data("1ehz.pdb")));
    put("1bna.pdb", pdb);
    put("closed.pdb", pdb);
    put("closed.txt", "1bna.pdb\n");
    put("targets.txt", "1bna.pdb\nclosed.pdb\n");
    put("layers.txt", "2 # layers\n1bna.pdb 0 0 0 0 0 0\nclosed.pdb 0 0 3.38 0 0 36\n");
    put("r.txt", "the report of an earlier run\n");
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read;
    for (const auto& e : fs::directory_iterator(dir_)) fs::permissions(e.path(), readable);
    fs::permissions(dir_ / "r.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    // the run may write there: a refusal is the input's, not the folder's
    fs::permissions(dir_, fs::perms::all);
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(dir_))
      before[e.path().filename().string()] = test::read_file(e.path().string());
    spoil(dir_ / "closed.pdb");
    spoil(dir_ / "closed.txt");
    if (HasFatalFailure() || IsSkipped()) return;
    const struct {
      const char* option;  // the option that names the spoilt file
      std::vector<std::string> args;
      const char* closed;
    } cases[] = {
        {"-i", {"-i=closed.pdb"}, "closed.pdb"},
        {"--ilist", {"--ilist=closed.txt"}, "closed.txt"},
        {"--g4-list", {"-i=1ehz.pdb", "--g4-list=closed.txt"}, "closed.txt"},
        {"--pair-list-inp", {"-i=1ehz.pdb", "--pair-list-inp=closed.txt"}, "closed.txt"},
        {"--nts-list-inp", {"-i=1ehz.pdb", "--nts-list-inp=closed.txt"}, "closed.txt"},
        {"--pymol-cmd-file", {"-i=1ehz.pdb", "--cartoon-block", "--pymol-cmd-file=closed.txt"}, "closed.txt"},
        {"--block-config", {"-i=1ehz.pdb", "--block-file=wc", "--block-config=closed.txt"}, "closed.txt"},
        {"--view-pos", {"-i=1ehz.pdb", "--view", "--view-pos=closed.txt"}, "closed.txt"},
        {"--view-mat", {"-i=1ehz.pdb", "--view", "--view-mat=closed.txt"}, "closed.txt"},
        {"--view-align", {"-i=1ehz.pdb", "--view", "--view-align=closed.txt"}, "closed.txt"},
        {"analyze -i", {"analyze", "-i=closed.pdb"}, "closed.pdb"},
        {"analyze --ss-input", {"analyze", "-i=1bna.pdb", "--ss-input=closed.txt"}, "closed.txt"},
        {"analyze --ds-input", {"analyze", "-i=1bna.pdb", "--ds-input=closed.txt"}, "closed.txt"},
        {"analyze --frame", {"analyze", "--frame=closed.txt"}, "closed.txt"},
        {"rebuild --par-file", {"rebuild", "--par-file=closed.txt"}, "closed.txt"},
        {"rebuild --par-file of layers", {"rebuild", "--par-file=closed.txt", "--unit-in-frame"}, "closed.txt"},
        {"rebuild --frame-file", {"rebuild", "--frame-file=closed.txt"}, "closed.txt"},
        {"rebuild, a layer file", {"rebuild", "--par-file=layers.txt", "--unit-in-frame"}, "closed.pdb"},
        {"mutate -i", {"mutate", "-i=closed.pdb", "--entry=chain=A num=1 to=DA"}, "closed.pdb"},
        {"mutate --list", {"mutate", "-i=1bna.pdb", "--list=closed.txt"}, "closed.txt"},
        {"task -i", {"task", "-i=closed.pdb", "--check-duplex"}, "closed.pdb"},
        {"task --alc2mol", {"task", "--alc2mol=closed.txt"}, "closed.txt"},
        {"task --merge-files", {"task", "--merge-files=1bna.pdb closed.pdb"}, "closed.pdb"},
        {"task --ls-fit-files", {"task", "--ls-fit-files=1bna.pdb closed.pdb"}, "closed.pdb"},
        {"task --align-str", {"task", "--align-str=1bna.pdb closed.pdb"}, "closed.pdb"},
        {"fiber --seq-file", {"fiber", "--seq-file=closed.txt"}, "closed.txt"},
        {"composite --seq-file", {"composite", "--bind=5:1bna.pdb", "--seq-file=closed.txt"}, "closed.txt"},
        {"composite --bind-file", {"composite", "--seq=(ACGT)6", "--bind-file=closed.txt"}, "closed.txt"},
        {"composite, a template", {"composite", "--seq=(ACGT)6", "--bind=5:closed.pdb"}, "closed.pdb"},
        {"search --query", {"search", "--query=closed.pdb", "--target=1bna.pdb"}, "closed.pdb"},
        {"search --target", {"search", "--query=1bna.pdb", "--target=closed.pdb"}, "closed.pdb"},
        {"search --target-list", {"search", "--query=1bna.pdb", "--target-list=closed.txt"}, "closed.txt"},
        {"search, a listed target", {"search", "--query=1bna.pdb", "--target-list=targets.txt"}, "closed.pdb"},
        {"project -i", {"project", "-i=closed.pdb", "--id-name=tloop"}, "closed.pdb"},
        {"triz -i", {"triz", "-i=closed.pdb"}, "closed.pdb"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.option);
      if (folders && std::string_view(c.option) == "search, a listed target") continue;
      // composite is run as this suite's user where the other user cannot
      // start the program by its path (a checkout in a folder only root
      // enters): as root it reads a file closed to others
      if (!folders && as_root_ && c.args[0] == "composite" && !other_user_reaches_exe()) {
        std::printf("note: %s not tried: run as root, since the other user cannot reach the program\n", c.option);
        continue;
      }
      std::vector<std::string> args = c.args;
      args.push_back("-o=r.txt");
      const child_result r = run(args);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find(message(c.closed)), std::string::npos) << r.err;
      // the names made, removed or changed; the next case starts from the folder as it was
      std::set<std::string> changed;
      for (const auto& [name, text] : before)
        if (!name.starts_with("closed.") && test::read_file((dir_ / name).string()) != text) changed.insert(name);
      for (const auto& e : fs::directory_iterator(dir_)) {
        const std::string name = e.path().filename().string();
        if (before.count(name) != 0) continue;
        changed.insert(name);
        fs::remove(e.path());
      }
      EXPECT_EQ(changed, std::set<std::string>{});
      std::ofstream(dir_ / "r.txt", std::ios::binary) << before["r.txt"];
    }
    // a list's structure that cannot be read is reported in its place, after
    // the others: the list is not refused for it
    const child_result listed = run({"--ilist=targets.txt", "-o=one:r.txt"});
    EXPECT_EQ(listed.status, folders ? 0 : 1) << listed.err;
    const std::string report = test::read_file((dir_ / "r.txt").string());
    EXPECT_NE(report.find("<model id=\"1bna\">"), std::string::npos) << report.substr(0, 2000);
    EXPECT_EQ(report.find("<model id=\"closed\">\nFile name: closed.pdb\n") != std::string::npos, !folders)
        << report.substr(0, 2000);
    // a clean-up reads no structure
    const child_result cleanup = run({"--cleanup", "-i=closed.pdb"});
    EXPECT_EQ(cleanup.status, 0) << cleanup.err;
  }
};

// Every input closed to the run: "[e] cannot read". Before, only each
// command's main input was checked so; search's --target, --pair-list-inp
// and --g4-list, among others, failed after writing files and replacing the
// report with a partial one.
TEST_F(InputOptions, EveryInputClosedToTheRunIsRefusedBeforeTheFirstWrite) {
  check_each_input_option(
      [&](const fs::path& name) {
        fs::permissions(name, fs::perms::none);
        if (!as_root_ && access(name.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads a file of mode 000";
      },
      [](const std::string& name) { return "[e] cannot read '" + name + "': Permission denied\n"; }, false);
}

// A folder where an option wants a file opens for reading as a file does:
// before, --pair-list-inp, --g4-list and search's --target and --query found
// it only at the open, after the report was replaced by a partial one (and
// vask-pairs.pdb or search's files written).
TEST_F(InputOptions, EveryInputThatIsAFolderIsRefusedBeforeTheFirstWrite) {
  check_each_input_option(
      [](const fs::path& name) {
        fs::remove(name);
        fs::create_directory(name);
        fs::permissions(name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
      },
      [](const std::string& name) { return "[e] '" + name + "' is a folder, not a file\n"; }, true);
}

}  // namespace
}  // namespace vask::bad_input
