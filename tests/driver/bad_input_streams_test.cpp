// Bad input: the standard streams as the run's files, as an ordinary user.
// Both streams on one file (a batch scheduler's single output file) or a
// pipe, with the report named by another name of that file: it was refused
// as two outputs on one file, or opened again at the file's start over the
// log. Standard output closed: every command but the main one wrote its
// files (replacing an earlier run's) and only then stopped. Standard error
// closed, a descriptor handed down (5>> file), both streams on one file
// while triz logs amid its report: each as the tests below say.
#include <fcntl.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string_view>
#include <thread>

#include "bad_input_fixture.hpp"
#include "driver/other_user.hpp"

namespace vask::bad_input {
namespace {

// Where a run's standard streams go.
enum class streams {
  separate,       // standard output to out.txt, error to err.txt
  one_file,       // both to all.txt, one description (> all.txt 2>&1)
  error_file,     // standard output to out.txt, error to all.txt (2> all.txt)
  pipe,           // standard output into a pipe read here, error to err.txt
  stdout_closed,  // >&-, error to err.txt
  stderr_closed,  // standard output to out.txt, 2>&-
  stderr_read,    // standard output to out.txt, 2< err.txt (open for reading only)
  append_on_5,    // standard output to out.txt, error to err.txt, 5>> all.txt
  read_on_5,      // standard output to out.txt, error to err.txt, 5< all.txt
};

struct stream_run {
  int status = -1;
  std::string text;  // all.txt, the pipe's text, or standard output's file
  std::string err;   // standard error's own file, if any
};

// The fixture's child started as the ordinary user (when root), its
// streams set up as given; the files beside the work folder, writable by
// that user so a name of them may be opened again.
class Streams : public OtherUser {
 protected:
  stream_run run_streams(const std::vector<std::string>& args, streams how) {
    std::vector<std::string> words{VASK_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const fs::path out = root_ / "out.txt", err = root_ / "err.txt", all = root_ / "all.txt";
    for (const fs::path& p : {out, err, all}) {
      std::ofstream(p) << (p == all ? all_before_ : std::string());
      fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    }
    int piped[2] = {-1, -1};
    if (how == streams::pipe && pipe2(piped, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
    const uid_t uid = run_uid(args);
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open((how == streams::one_file ? all : out).c_str(), O_WRONLY);
      const int e = open((how == streams::one_file || how == streams::error_file ? all : err).c_str(), O_WRONLY);
      const int exe = open(VASK_EXE, O_RDONLY | O_CLOEXEC);
      if (o < 0 || e < 0 || exe < 0 || chdir(dir_.c_str()) != 0) _exit(126);
      if (uid != static_cast<uid_t>(-1) &&
          (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0))
        _exit(126);
      dup2(how == streams::pipe ? piped[1] : o, STDOUT_FILENO);
      // one description for both, as the shell's 2>&1 makes it
      if (how == streams::one_file)
        dup2(STDOUT_FILENO, STDERR_FILENO);
      else
        dup2(e, STDERR_FILENO);
      if (how == streams::stdout_closed) close(STDOUT_FILENO);
      if (how == streams::stderr_closed) close(STDERR_FILENO);
      if (how == streams::stderr_read) {
        const int in = open(err.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, STDERR_FILENO) != STDERR_FILENO) _exit(126);
      }
      int program = exe;
      if (how == streams::append_on_5 || how == streams::read_on_5) {
        if (program == 5) program = fcntl(exe, F_DUPFD_CLOEXEC, 6);  // 5 is the caller's
        const int five = open(all.c_str(), how == streams::append_on_5 ? O_WRONLY | O_APPEND : O_RDONLY);
        if (program < 0 || five < 0 || dup2(five, 5) != 5) _exit(126);
      }
      fexecve(program, argv.data(), environ);
      _exit(127);
    }
    stream_run r;
    std::thread reader;
    if (how == streams::pipe) {
      close(piped[1]);
      reader = std::thread([&] {
        char buf[4096];
        for (ssize_t n; (n = read(piped[0], buf, sizeof buf)) > 0;) r.text.append(buf, static_cast<size_t>(n));
      });
    }
    r.status = wait_exe(pid);
    if (reader.joinable()) reader.join();
    if (how == streams::pipe) close(piped[0]);
    if (how != streams::pipe)
      r.text = test::read_file(
          (how == streams::one_file || how == streams::error_file || how == streams::append_on_5 ? all : out)
              .string());
    if (how != streams::one_file) r.err = test::read_file((how == streams::error_file ? out : err).string());
    return r;
  }
  // What all.txt holds before each run: the text a run that adds to it keeps.
  std::string all_before_;
  // Each name in the work folder with its file (inode, time of change) and
  // text: a file made anew with the same text is a change too.
  std::map<std::string, std::string> folder_state() const {
    std::map<std::string, std::string> state;
    for (const auto& e : fs::directory_iterator(dir_)) {
      struct stat st {};
      lstat(e.path().c_str(), &st);
      state[e.path().filename().string()] =
          std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
          std::to_string(st.st_mtim.tv_nsec) + ":" + (e.is_directory() ? "<folder>" : test::read_file(e.path().string()));
    }
    return state;
  }
};

// Whether part is in whole in order, other text between its characters: a
// report and a log sharing one offset are interleaved, never overwritten.
bool interleaved_in(const std::string& part, const std::string& whole) {
  size_t k = 0;
  for (const char c : whole)
    if (k < part.size() && part[k] == c) ++k;
  return k == part.size();
}

// The text without the lines that differ from run to run (the time, the
// command line that names the report): what a second run writes again.
std::string steady(const std::string& text) {
  std::string kept;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, end - at);
    if (!line.starts_with("Time used: ") && !line.starts_with("Date and time: ") && !line.starts_with("Command: "))
      kept += line;
    at = end;
  }
  return kept;
}

// Each command's report named by another name of the file both streams go
// to: run, and both texts whole in that file, as a run with the streams
// apart writes them (its report on standard output, its log on error).
TEST_F(Streams, OneStreamNamedAnyWayTakesTheReportAndTheLogWhole) {
  put("x.pdb", test::read_file(test::test_data("1ehz.pdb")));
  put("b.pdb", test::read_file(test::test_data("1bna.pdb")));
  fs::permissions(dir_, fs::perms::all);
  const struct {
    const char* name;
    std::vector<std::string> args;  // with the report's name
    streams how;
    std::vector<std::string> apart;  // the same run with the streams apart, where other than args
  } cases[] = {
      {"-o=/dev/stdout", {"-i=x.pdb", "-o=/dev/stdout"}, streams::one_file, {}},
      {"-o=/proc/self/fd/1", {"-i=x.pdb", "-o=/proc/self/fd/1"}, streams::one_file, {}},
      {"-o=/dev/fd/1", {"-i=x.pdb", "-o=/dev/fd/1"}, streams::one_file, {}},
      {"-o=/dev/stderr 2>file", {"-i=x.pdb", "-o=/dev/stderr"}, streams::error_file, {"-i=x.pdb", "-o=-"}},
      {"the file's own name", {"-i=x.pdb", "-o=../all.txt"}, streams::one_file, {"-i=x.pdb", "-o=-"}},
      {"-o=- --run-log=/dev/stdout into a pipe", {"-i=x.pdb", "-o=-", "--run-log=/dev/stdout"}, streams::pipe,
       {"-i=x.pdb", "-o=-"}},
      {"analyze", {"analyze", "-i=b.pdb", "-o=/dev/stdout"}, streams::one_file, {}},
      {"rebuild", {"rebuild", "--G4-model", "-o=/dev/stdout"}, streams::one_file, {}},
      {"mutate", {"mutate", "-i=b.pdb", "--enum", "-o=/dev/stdout"}, streams::one_file, {}},
      {"composite", {"composite", "--seq=(ACGT)6", "--bind=5:b.pdb", "-o=/dev/stdout"}, streams::one_file, {}},
      {"search", {"search", "--query=b.pdb", "--target=b.pdb", "-o=/dev/stdout"}, streams::one_file, {}},
      {"triz", {"triz", "-i=x.pdb", "-o=/dev/stdout"}, streams::one_file, {}},
      {"fiber", {"fiber", "--seq=GCGC", "-o=/dev/stdout"}, streams::one_file, {}},
      {"task", {"task", "-i=b.pdb", "--seal-backbone", "-o=/dev/stdout"}, streams::one_file, {}},
      {"project", {"project", "-i=x.pdb", "--id-name=gu-pair", "-o=/dev/stdout"}, streams::one_file, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const stream_run apart = run_streams(c.apart.empty() ? c.args : c.apart, streams::separate);
    ASSERT_EQ(apart.status, 0) << apart.err;
    ASSERT_FALSE(apart.text.empty());
    const stream_run r = run_streams(c.args, c.how);
    EXPECT_EQ(r.status, 0) << r.text.substr(0, 2000) << r.err;
    const std::string report = steady(apart.text), log = steady(apart.err);
    EXPECT_TRUE(interleaved_in(report, r.text)) << "the report is not whole:\n" << r.text.substr(0, 3000);
    EXPECT_TRUE(interleaved_in(log, r.text)) << "the log is not whole:\n" << r.text.substr(0, 3000);
    EXPECT_GE(r.text.size(), report.size() + log.size());
  }
}

// search's frame file (--trx-file) is the user's output as -o is: named as
// the stream both streams share, it goes there beside the report and the
// log, each whole; on /dev/null it is dropped, the run as it would be.
TEST_F(Streams, SearchFrameFileNamedAsAStreamIsWrittenThroughIt) {
  put("b.pdb", test::read_file(test::test_data("1bna.pdb")));
  fs::permissions(dir_, fs::perms::all);
  const std::vector<std::string> search = {"search", "--query=b.pdb", "--target=b.pdb"};
  const auto with = [&](const std::string& trx) {
    std::vector<std::string> args = search;
    args.push_back("--trx-file=" + trx);
    return args;
  };
  const stream_run apart = run_streams(with("t.txt"), streams::separate);
  ASSERT_EQ(apart.status, 0) << apart.err;
  const std::string frame = test::read_file((dir_ / "t.txt").string());
  ASSERT_NE(frame.find("position: ["), std::string::npos) << frame;
  for (const char* name : {"/dev/stdout", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
    const stream_run r = run_streams(with(name), streams::one_file);
    EXPECT_EQ(r.status, 0) << r.text.substr(0, 2000);
    EXPECT_TRUE(interleaved_in(steady(apart.text), r.text)) << "the report is not whole:\n" << r.text.substr(0, 3000);
    EXPECT_TRUE(interleaved_in(frame, r.text)) << "the frame is not whole:\n" << r.text.substr(0, 3000);
    EXPECT_TRUE(interleaved_in(steady(apart.err), r.text)) << "the log is not whole:\n" << r.text.substr(0, 3000);
  }
  fs::remove(dir_ / "t.txt");
  const stream_run dropped = run_streams(with("/dev/null"), streams::separate);
  EXPECT_EQ(dropped.status, 0) << dropped.err;
  EXPECT_EQ(steady(dropped.text), steady(apart.text));
  EXPECT_FALSE(fs::exists(dir_ / "t.txt"));
}

// Standard output closed: every command that writes to it is refused with
// "[e] cannot write standard output" before it changes anything, the files
// an earlier run left in the folder included; a run that writes no report
// there needs none.
TEST_F(Streams, ClosedStandardOutputRefusesEveryCommandBeforeItChangesAnything) {
  put("x.pdb", test::read_file(test::test_data("1ehz.pdb")));
  put("b.pdb", test::read_file(test::test_data("1bna.pdb")));
  fs::permissions(dir_, fs::perms::all);
  const std::vector<std::vector<std::string>> cases = {
      {"-i=x.pdb"},
      {"-i=x.pdb", "--view"},
      {"-i=x.pdb", "--alcfile"},
      {"-i=x.pdb", "--blocview"},
      {"-i=x.pdb", "--frame=A.G.15-pair:minor"},
      {"analyze", "-i=b.pdb"},
      {"analyze", "-i=b.pdb", "--rebuild"},
      {"rebuild", "--G4-model"},
      {"mutate", "-i=b.pdb", "--enum"},
      {"composite", "--seq=(ACGT)6", "--bind=5:b.pdb"},
      {"search", "--query=b.pdb", "--target=b.pdb"},
      {"triz", "-i=x.pdb"},
      {"fiber", "--seq=GCGC"},
      {"task", "-i=b.pdb", "--seal-backbone"},
      {"project", "-i=x.pdb", "--id-name=gu-pair"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    // an earlier run's files, as the run would replace them
    const stream_run earlier = run_streams(args, streams::separate);
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    const std::map<std::string, std::string> before = folder_state();
    const stream_run r = run_streams(args, streams::stdout_closed);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("[e] cannot write standard output: "), std::string::npos) << r.err;
    const std::map<std::string, std::string> after = folder_state();
    for (const auto& [name, text] : after)
      if (before.count(name) == 0 || before.at(name) != text) ADD_FAILURE() << "changed: " << name;
    for (const auto& [name, text] : before)
      if (after.count(name) == 0) ADD_FAILURE() << "removed: " << name;
  }
  // a report to a file needs no standard output, and a run that writes
  // nothing there (fiber's listing goes to standard error, a clean-up
  // writes no report) needs none either, whatever -o says
  const std::vector<std::vector<std::string>> unneeded = {
      {"analyze", "-i=b.pdb", "-o=a.txt"}, {"fiber", "--list"}, {"triz", "--cleanup"}, {"--cleanup"}};
  for (const auto& args : unneeded) {
    SCOPED_TRACE(testing::PrintToString(args));
    const stream_run r = run_streams(args, streams::stdout_closed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("[e] "), std::string::npos) << r.err;
  }
  EXPECT_NE(run_streams({"fiber", "--list"}, streams::stdout_closed).err.find("B-DNA"), std::string::npos)
      << "the listing is on standard error";
}

// Standard error closed, or open for reading only (2< file): a report sent
// there (by any name of it) went nowhere, the run ending well; it is
// refused as one to a closed standard output is, before anything changes
// (its message, which no one sees here, is checked where the claims are).
// The run log may stay there, its messages dropped: a run with its report
// in a file goes on, every command (a standard error open for reading only
// ended each with status 1, its refusal lost on that descriptor).
TEST_F(Streams, StandardErrorThatTakesNoWritesRefusesAReportSentThere) {
  put("x.pdb", test::read_file(test::test_data("1ehz.pdb")));
  put("b.pdb", test::read_file(test::test_data("1bna.pdb")));
  fs::permissions(dir_, fs::perms::all);
  const std::vector<std::vector<std::string>> cases = {
      {"-i=x.pdb", "-o=/dev/stderr"},
      {"-i=x.pdb", "-o=stderr"},
      {"analyze", "-i=b.pdb", "-o=/proc/self/fd/2"},
      {"fiber", "--seq=GCGC", "-o=/dev/fd/2"},
  };
  for (const streams how : {streams::stderr_closed, streams::stderr_read}) {
    SCOPED_TRACE(how == streams::stderr_closed ? "closed" : "read only");
    for (const auto& args : cases) {
      SCOPED_TRACE(testing::PrintToString(args));
      const stream_run earlier = run_streams(args, streams::separate);
      ASSERT_EQ(earlier.status, 0) << earlier.err;
      const std::map<std::string, std::string> before = folder_state();
      const stream_run r = run_streams(args, how);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(folder_state(), before);
    }
    const struct {
      std::vector<std::string> args;
      const char* report;  // a line of the report, in r.txt
    } runs[] = {
        {{"-i=x.pdb", "-o=r.txt"}, "List of 34 base pairs"},
        {{"-i=x.pdb", "--json", "-o=r.txt", "--silent"}, "\"num_pairs\":34"},
        {{"fiber", "--seq=GCGC", "-o=r.txt"}, "ATOM"},
        {{"triz", "-i=x.pdb", "-o=r.txt"}, "x.pdb"},
        {{"analyze", "-i=b.pdb", "-o=r.txt"}, "Local base-pair parameters"},
    };
    for (const auto& c : runs) {
      SCOPED_TRACE(testing::PrintToString(c.args));
      fs::remove(dir_ / "r.txt");
      const stream_run r = run_streams(c.args, how);
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(test::read_file((dir_ / "r.txt").string()).find(c.report), std::string::npos);
      if (how == streams::stderr_read) {
        EXPECT_EQ(r.err, "") << "the file standard error reads is left as it was";
      }
    }
  }
}

// A descriptor the caller hands down (5>> log.txt), named as /dev/fd/5 or
// /proc/self/fd/5, is written through: the report goes after what the file
// held, in the append mode the caller chose, where opening the name again
// emptied the file. One the run cannot write through (open for reading
// only, or not open) is refused before anything is written.
TEST_F(Streams, AnInheritedDescriptorIsWrittenThroughNeverOpenedAgain) {
  put("x.pdb", test::read_file(test::test_data("1ehz.pdb")));
  fs::permissions(dir_, fs::perms::all);
  all_before_ = "an earlier line\n";
  const struct {
    std::vector<std::string> args;
    const char* output;  // the report's name on descriptor 5
  } cases[] = {
      {{"fiber", "--seq=GCGC"}, "/dev/fd/5"},
      {{"-i=x.pdb"}, "/proc/self/fd/5"},
      {{"triz", "-i=x.pdb"}, "/dev/fd/5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + testing::PrintToString(c.args));
    // the same run with its report on standard output, named as a file
    std::vector<std::string> args = c.args;
    args.push_back("-o=/dev/stdout");
    const stream_run apart = run_streams(args, streams::separate);
    ASSERT_EQ(apart.status, 0) << apart.err;
    args.back() = std::string("-o=") + c.output;
    const stream_run r = run_streams(args, streams::append_on_5);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.text.starts_with(all_before_)) << r.text.substr(0, 200);
    EXPECT_EQ(steady(r.text.substr(all_before_.size())), steady(apart.text));
  }
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename() != "x.pdb") fs::remove(e.path());
  const struct {
    const char* output;
    streams how;
  } refused[] = {{"/dev/fd/5", streams::read_on_5}, {"/proc/self/fd/200", streams::append_on_5}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.output);
    const stream_run r = run_streams({"-i=x.pdb", std::string("-o=") + c.output}, c.how);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("[e] cannot write the output file '") + c.output + "': Bad file descriptor\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::read_file((root_ / "all.txt").string()), all_before_);
    EXPECT_FALSE(fs::exists(dir_ / "vask-pairs.pdb")) << "refused before the analysis";
  }
}

// Both streams on one file (> f 2>&1): triz's log lines come while its
// report is written, and a report line cut by one where a buffer happened
// to end. Each line of either stays whole, in its order.
TEST_F(Streams, TrizLogLinesFallBetweenItsReportLines) {
  put("p.cif", test::read_file(test::test_data("1a73-assembly-1.cif")));
  fs::permissions(dir_, fs::perms::all);
  const std::vector<std::string> args = {"triz", "-i=p.cif"};
  const stream_run apart = run_streams(args, streams::separate);
  ASSERT_EQ(apart.status, 0) << apart.err;
  ASSERT_GT(apart.text.size(), 8192u) << "a report past one buffer: the test no longer covers the cut";
  const stream_run r = run_streams(args, streams::one_file);
  EXPECT_EQ(r.status, 0) << r.text.substr(0, 2000);
  const auto lines = [](const std::string& text) {
    std::vector<std::string> all;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      all.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return all;
  };
  // whole lines of part, in order, among those of whole
  const auto lines_in = [&](const std::string& part, const std::string& whole) {
    const std::vector<std::string> want = lines(part), have = lines(whole);
    size_t k = 0;
    for (const std::string& line : have)
      if (k < want.size() && want[k] == line) ++k;
    return k == want.size() ? std::string() : want[k];
  };
  EXPECT_EQ(lines_in(steady(apart.text), r.text), "") << "the first report line not found whole";
  EXPECT_EQ(lines_in(steady(apart.err), r.text), "") << "the first log line not found whole";
}

}  // namespace
}  // namespace vask::bad_input
