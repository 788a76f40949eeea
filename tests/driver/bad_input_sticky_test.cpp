// Bad input: another user's entries in a sticky folder (as /tmp), met by a
// run of root's as by an ordinary user's. Root may remove or replace any
// entry there, and follow any link, but a run keeps to its own: a leftover
// of another user's is left, a name it writes is refused before any change.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "bad_input_fixture.hpp"
#include "driver/held_run.hpp"
#include "driver/other_user.hpp"

namespace vask::bad_input {
namespace {

constexpr uid_t kThirdUid = 65533;  // owns the entries: neither the run's user nor the folder's owner

struct entry_state {
  uid_t owner;
  std::string text;  // a file's bytes, or where a link leads
  bool operator==(const entry_state&) const = default;
};
void PrintTo(const entry_state& e, std::ostream* os) { *os << "uid " << e.owner << ", " << e.text.size() << " bytes"; }

class StickyFolder : public OtherUser {
 protected:
  // The run as uid (-1: the suite's own user, root), in the work folder.
  child_result run_as(const std::vector<std::string>& args, uid_t uid) {
    std::ofstream(root_ / "run.out").close();
    fs::permissions(root_ / "run.out", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                          fs::perms::others_exec));
    child_result r;
    r.status = wait_exe(start_exe(dir_, args, root_ / "run", uid));
    r.out = test::read_file((root_ / "run.out").string());
    r.err = test::read_file((root_ / "run.err").string());
    fs::remove(root_ / "run.out");
    fs::remove(root_ / "run.err");
    return r;
  }
  std::map<std::string, entry_state> entries() const {
    std::map<std::string, entry_state> found;
    for (const auto& e : fs::directory_iterator(dir_)) {
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      const bool link = S_ISLNK(st.st_mode);
      found[e.path().filename().string()] = {
          st.st_uid, link ? fs::read_symlink(e.path()).string() : test::read_file(e.path().string())};
    }
    return found;
  }
  void empty_folder() {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "1bna.pdb") fs::remove(e.path());
  }
};

// Each run as root and as "nobody", the entries a third user's. A plain run
// and the clean-ups leave what they only remove and end as in an empty
// folder; a name the run writes, a file or a link, and a link named by -o
// end the run before it changes anything, whatever fs.protected_symlinks
// says. Before, root's runs replaced vask-pairs.pdb and the link
// vask-stems.pdb, removed vask-rotmat.txt, a stale lock and the clean-ups'
// names, and wrote through the link -o named.
TEST_F(StickyFolder, AnotherUsersEntriesAreLeftOrRefusedByRootAsByAnyUser) {
  if (!as_root_) GTEST_SKIP() << "needs root: entries owned by another user cannot be made otherwise";
  fs::copy_file(test::test_data("1bna.pdb"), dir_ / "1bna.pdb");
  fs::permissions(dir_ / "1bna.pdb", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                          fs::perms::others_exec));
  fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
  const fs::path target = root_ / "elsewhere" / "target.txt";
  const struct {
    const char* name;
    std::vector<const char*> held;  // the third user's files; '@' ends a link to target, '~' an empty file
    const char* mine;               // the run's user's own leftover, removed by the run, or null
    std::vector<std::string> args;
    const char* said;  // the refusal, or null for a run that goes on
  } cases[] = {
      {"a plain run beside leftovers it only removes", {"vask-rotmat.txt", "PDB-lists.txt"}, nullptr,
       {"-i=1bna.pdb", "-o=r.txt"}, nullptr},
      {"a plain run beside a stale lock, which it locks", {"vask-lock~"}, nullptr, {"-i=1bna.pdb", "-o=r.txt"},
       nullptr},
      {"a plain run over a file it writes", {"vask-pairs.pdb"}, nullptr, {"-i=1bna.pdb", "-o=r.txt"},
       "[e] cannot replace the auxiliary file 'vask-pairs.pdb': it belongs to another user in a sticky folder"},
      {"a plain run over a link it writes", {"vask-stems.pdb@"}, nullptr, {"-i=1bna.pdb", "-o=r.txt"},
       "[e] cannot replace the auxiliary file 'vask-stems.pdb': it belongs to another user in a sticky folder"},
      {"--cleanup", {"vask-sqlite.sql", "PDB-lists.txt", "vask-prog.log"}, "vask-torsions.txt", {"--cleanup"},
       nullptr},
      {"triz --cleanup", {"triz-dssp.txt", "A-arg.pdb"}, "triz-baseAA-pairs.pdb", {"triz", "--cleanup"}, nullptr},
      {"-o through a link", {"out@"}, nullptr, {"-i=1bna.pdb", "-o=out"},
       "[e] cannot write the output file 'out': it is a link of another user in a sticky folder"},
  };
  for (const uid_t runner : {static_cast<uid_t>(-1), kOtherUid}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (runner == kOtherUid ? " as nobody" : " as root"));
      // what the run does in a folder of its own: the leftovers must change nothing of it
      const child_result alone = run_as(c.args, runner);
      const auto made_alone = entries();
      empty_folder();
      std::ofstream(target) << "the third user's\n";
      fs::permissions(target, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                  fs::perms::others_exec));
      for (std::string held : c.held) {
        const char kind = held.back();
        if (kind == '@' || kind == '~') held.pop_back();
        const fs::path p = dir_ / held;
        if (kind == '@') {
          fs::create_symlink(target, p);
        } else {
          put(held, kind == '~' ? "" : "the third user's\n");
        }
        ASSERT_EQ(::lchown(p.c_str(), kThirdUid, kThirdUid), 0);
      }
      if (c.mine != nullptr) {
        put(c.mine, "the run's user's\n");
        if (runner == kOtherUid) {
          ASSERT_EQ(::chown((dir_ / c.mine).c_str(), kOtherUid, kOtherUid), 0);
        }
      }
      auto before = entries();
      const child_result r = run_as(c.args, runner);
      auto after = entries();
      EXPECT_TRUE(test::read_file(target.string()) == "the third user's\n") << "written through the link";
      for (std::string held : c.held) {
        if (held.back() == '@' || held.back() == '~') held.pop_back();
        if (after.count(held) == 0) {
          ADD_FAILURE() << held << " removed";
        } else {
          EXPECT_EQ(after[held], before.at(held)) << held << " changed";
        }
        after.erase(held);
        before.erase(held);
      }
      if (c.said != nullptr) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(after, before) << "the run changed the folder before it stopped";
      } else {
        EXPECT_EQ(r.status, alone.status) << r.err;
        std::set<std::string> names, names_alone;
        for (const auto& [name, state] : after) names.insert(name);
        for (const auto& [name, state] : made_alone) names_alone.insert(name);
        EXPECT_EQ(names, names_alone) << "not as in an empty folder";
      }
      empty_folder();
    }
  }
}

}  // namespace
}  // namespace vask::bad_input
