// The executable at the edges of its surroundings: closed standard streams,
// folder and data-home names that a generated script would run as commands,
// file names that a program we call would read as options, option numbers
// that are not finite, and runs that did nothing without saying so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_util.hpp"

#include "driver/bad_input_fixture.hpp"

namespace vask {
namespace {

using namespace bad_input;
namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The environment variable set for the lifetime of the object, then put back.
class scoped_env {
 public:
  scoped_env(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~scoped_env() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// ---------------------------------------------------------------- standard streams

// The watcher of the FIFO cases knows a run waits for a FIFO's writer by the
// run's wait channel. Checked on a wait of the test's own: where the kernel
// gives no channel, this says so, instead of the FIFO cases failing at the
// wall guard as though the program hung.
TEST_F(WorkFolder, the_fifo_watcher_sees_a_wait_for_a_writer) {
  const std::string fifo = (dir_ / "own.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t pid = fork();
  if (pid == 0) _exit(open(fifo.c_str(), O_RDONLY) >= 0 ? 0 : 1);
  ASSERT_GT(pid, 0);
  // asleep in its open (the call /proc/PID/syscall names while it blocks)
  const auto asleep_in_open = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat"), call("/proc/" + std::to_string(pid) + "/syscall");
    std::string line, number;
    std::getline(stat, line);
    const std::size_t state = line.rfind(") ");
    return state != std::string::npos && line.compare(state + 2, 1, "S") == 0 && call >> number &&
           number == std::to_string(SYS_openat);
  };
  const auto guard = std::chrono::steady_clock::now() + kWallGuard;
  bool seen = false;
  while (!(seen = asleep_in_open()) && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
  const std::string channel = wait_channel(pid);
  const bool watcher_sees = waits_for_a_fifo_writer(pid);
  // a writer lets it go
  const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (w >= 0) close(w);
  int ws = 0;
  if (w < 0) kill(pid, SIGKILL);
  waitpid(pid, &ws, 0);
  ASSERT_TRUE(seen) << "the test's own reader of the FIFO was never seen asleep in its open";
  EXPECT_TRUE(watcher_sees) << (channel == "0" ? no_wait_channel(pid)
                                                : "/proc/" + std::to_string(pid) + "/wchan reads '" + channel +
                                                      "' for a wait for a FIFO's writer");
}

// The run of ARGS in a fresh folder DIR holding INPUT as x.pdb and a FIFO
// under FILE, the FIFO watched: refused, naming the FIFO, which it never
// opens and leaves in place.
void refused_beside_a_fifo(const fs::path& dir, const std::string& input, const char* file,
                           const std::vector<std::string>& args) {
  fs::remove_all(dir);
  fs::create_directory(dir);
  std::ofstream(dir / "x.pdb", std::ios::binary) << input;
  ASSERT_EQ(mkfifo((dir / file).c_str(), 0644), 0);
  const std::string fifo = (dir / file).string();
  const child_result r = run_exe(dir, args, {.watched_fifo = fifo.c_str()});
  ASSERT_FALSE(r.timed_out) << r.watcher_note;
  EXPECT_FALSE(r.fifo_opened) << "hung on the FIFO";
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
  EXPECT_TRUE(has(r.err, std::string("[e] '") + file + "' is not a regular file")) << r.err.substr(0, 2000);
  EXPECT_TRUE(fs::is_fifo(dir / file));
}

struct fifo_case {
  const char* file;
  std::vector<std::string> args;
};

// project and triz add models to files of fixed names and count the models
// already there: a FIFO under such a name is refused, never read (which would
// wait for a writer for good).
TEST_F(WorkFolder, a_fifo_under_a_gathering_file_is_an_error_not_a_hang) {
  const std::string complex = test::read_file(test::test_data("1qf6.pdb"));  // protein contacts in its stems
  const fifo_case cases[] = {
      {"stem-contacts.pdb", {"project", "-i=x.pdb", "--id-name=stem", "-o=o.txt"}},
      {"A-arg.pdb", {"triz", "-i=x.pdb", "--auxfile", "--cleanup=no", "-o=o.txt"}},
  };
  for (const fifo_case& c : cases) {
    SCOPED_TRACE(c.file);
    refused_beside_a_fifo(dir_, complex, c.file, c.args);
  }
}

// A FIFO under a name the run makes anew, in a folder the run may write and
// that is not sticky (no owner rule to refuse it first): the claim step
// refuses it, before the report or any other file. Met at the write
// instead, the run left its report or earlier files behind.
TEST_F(WorkFolder, a_fifo_under_a_name_made_anew_is_refused_before_the_first_write) {
  const std::string trna = test::read_file(test::test_data("1ehz.pdb"));
  const fifo_case cases[] = {
      {"vask-sqlite.sql", {"-i=x.pdb", "--sqlite", "-o=r.txt"}},
      {"triz-pairs.pdb", {"triz", "-i=x.pdb", "--auxfile", "-o=r.txt"}},
      {"vask-pairFrames.txt", {"analyze", "-i=x.pdb", "-o=r.par"}},
  };
  for (const fifo_case& c : cases) {
    SCOPED_TRACE(c.file);
    refused_beside_a_fifo(dir_, trna, c.file, c.args);
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name != "x.pdb" && name != c.file) made.push_back(name);
    }
    EXPECT_TRUE(made.empty()) << "written before the refusal: " << testing::PrintToString(made);
  }
}

// With --stand-alone=no a data file in the working folder wins over the
// installed one, but only a regular file: a FIFO, a device or a folder under
// a data file's name is passed over (the installed file is read), never
// opened to wait for a writer for good, nor read as nothing.
TEST_F(WorkFolder, the_data_file_look_up_takes_regular_files_only) {
  // the installed layout, from the data of the source tree
  const fs::path data(VASK_DATA_DIR), installed = root_ / "home";
  fs::create_directories(installed / "data");
  fs::create_directory_symlink(data / "config", installed / "config");
  fs::create_directory_symlink(data / "standard_frames", installed / "data" / "standard_frames");
  const scoped_env home("BELQO_VASK", installed.string());
  const std::string duplex = test::read_file(test::test_data("1bna.pdb"));
  const std::string complex = test::read_file(test::test_data("1qf6.pdb"));
  struct look_up_case {
    const char* file;
    bool folder;  // else a FIFO
    std::vector<std::string> args;
    const std::string& input;
  };
  const std::vector<std::string> main_run{"-i=x.pdb", "--stand-alone=no", "-o=o.txt"};
  const std::vector<std::string> analyze{"analyze", "-i=x.pdb", "--stand-alone=no", "-o=o.txt"};
  const std::vector<std::string> triz{"triz", "-i=x.pdb", "--stand-alone=no", "-o=o.txt"};
  const look_up_case cases[] = {
      {"elements.dat", false, main_run, duplex},      {"elements.dat", false, analyze, duplex},
      {"elements.dat", false, triz, complex},         {"frame___G.pdb", false, main_run, duplex},
      {"frame___A.pdb", false, analyze, duplex},      {"frame___C.pdb", false, triz, complex},
      {"baselist.dat", true, main_run, duplex},
      {"rect_block_bp.alc", false, {"-i=x.pdb", "--stand-alone=no", "--block-file=wc", "-o=o.txt"}, duplex},
  };
  for (const look_up_case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " under " + c.args.front());
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    put("x.pdb", c.input);
    if (c.folder)
      fs::create_directory(dir_ / c.file);
    else
      ASSERT_EQ(mkfifo((dir_ / c.file).c_str(), 0644), 0);
    const std::string fifo = (dir_ / c.file).string();
    const child_result r = run_exe(dir_, c.args, {.watched_fifo = c.folder ? nullptr : fifo.c_str()});
    ASSERT_FALSE(r.timed_out) << r.watcher_note;
    EXPECT_FALSE(r.fifo_opened) << "waited on the FIFO";
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_FALSE(test::read_file((dir_ / "o.txt").string()).empty());
    EXPECT_TRUE(c.folder ? fs::is_directory(dir_ / c.file) : fs::is_fifo(dir_ / c.file));
  }
}

// A named pipe as the report, read at its other end: whether the report needs
// its header is asked of the file's size, since a read of the pipe would wait
// for a writer, and the writer is the run itself.
TEST_F(WorkFolder, a_report_into_a_named_pipe_reaches_its_reader) {
  put("x.pdb", test::read_file(test::test_data("1ehz.pdb")));
  const fs::path pipe = dir_ / "gu.csv";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  std::string got;
  std::thread reader([&] {
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
  });
  const child_result r = run_exe(dir_, {"project", "-i=x.pdb", "--id-name=gu-pair", "-o=gu.csv"});
  if (r.timed_out) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));  // lets the reader end
  reader.join();
  ASSERT_FALSE(r.timed_out) << "the run waited on its own report";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(got.rfind("pdb_id,idstr1,idstr2,symbol,swap, bpname,", 0), 0u) << got;
  EXPECT_TRUE(has(got, "\nx,A.G4,A.U69,G-U,")) << got;
}

TEST_F(WorkFolder, a_closed_standard_output_is_never_a_file_of_the_run) {
  put("x.pdb", test::read_file(test::test_data("1bna.pdb")));
  // the report for standard output: refused, nothing written in its place
  child_result r = run_exe(dir_, {"-i=x.pdb"}, {.closed_fds = {STDOUT_FILENO}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has(r.err, "[e] cannot write standard output: ")) << r.err;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(has(test::read_file(entry.path().string()), "List of 12 base pairs")) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "vask-lock"));
  // a report that goes to a file does not need standard output
  r = run_exe(dir_, {"-i=x.pdb", "-o=out.txt"}, {.closed_fds = {STDOUT_FILENO}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(test::read_file((dir_ / "out.txt").string()), "List of 12 base pairs"));
  // so does a sub-command's
  r = run_exe(dir_, {"analyze", "-i=x.pdb"}, {.closed_fds = {STDOUT_FILENO}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has(r.err, "[e] cannot write standard output: ")) << r.err;
  // a closed standard input reads as empty
  r = run_exe(dir_, {"-i=-", "-o=in.txt"}, {.closed_fds = {STDIN_FILENO}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.signal, 0);
}

// With standard error closed, the lock took descriptor 2 and the run log went
// into it: a run killed meanwhile left a lock with text that refused every
// later run. The input is a FIFO so that the run waits, lock held, until the
// test has looked and killed it: the test opens it for writing once the run
// opens it to read, after its lock and all it logs before reading.
TEST_F(WorkFolder, a_closed_standard_error_never_writes_into_the_lock) {
  const std::string good = test::read_file(test::test_data("1bna.pdb"));
  put("x.pdb", good);
  ASSERT_EQ(mkfifo((dir_ / "in.pdb").c_str(), 0644), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(126);
    const int o = open("/dev/null", O_WRONLY);
    if (o < 0) _exit(126);
    dup2(o, STDOUT_FILENO);
    close(STDERR_FILENO);
    execl(VASK_EXE, VASK_EXE, "-i=in.pdb", "-o=out.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  const fs::path lock = dir_ / "vask-lock";
  int writer = -1;
  int ws = 0;
  bool ended = false;
  while ((writer = open((dir_ / "in.pdb").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
         !(ended = waitpid(pid, &ws, WNOHANG) == pid))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // no reader yet
  const bool locked = fs::exists(lock);
  const std::string held = locked ? test::read_file(lock.string()) : "";
  kill(pid, SIGKILL);
  if (!ended) waitpid(pid, &ws, 0);
  if (writer >= 0) close(writer);
  ASSERT_GE(writer, 0) << "the run ended without reading its input";
  ASSERT_TRUE(locked) << "the run never took its lock";
  EXPECT_EQ(held, "");
  // the killed run's lock does not stand in the way of the next run
  fs::remove(dir_ / "in.pdb");
  const child_result r = run_exe(dir_, {"-i=x.pdb", "-o=out.txt"}, {.closed_fds = {STDERR_FILENO}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(test::read_file((dir_ / "out.txt").string()), "List of 12 base pairs"));
  EXPECT_EQ(test::read_file(lock.string()), "");
  const child_result again = run_exe(dir_, {"-i=x.pdb", "-o=out2.txt"});
  EXPECT_EQ(again.status, 0) << again.err;
}

// ---------------------------------------------------------------- generated scripts

// The stacking diagram names its PyMOL plug-in by its full path, from the
// working folder or the data home: a ';' there would make the rest of the
// line a PyMOL command when the script is loaded.
TEST_F(WorkFolder, the_stacking_plugin_path_never_carries_a_command) {
  const std::string good = test::read_file(test::test_data("1bna.pdb"));
  const std::string plugin = test::read_file(test::test_data("../../data/pymol/vask_block.py"));
  ASSERT_FALSE(plugin.empty());
  const std::vector<std::string> args = {"task", "--stacking-diagram=block", "-i=x.pdb", "-o=s.pml"};
  for (const std::string hostile : {"w;system touch INJECTED;x", "w,x"}) {
    SCOPED_TRACE(hostile);
    // the plug-in in the working folder, whose name is hostile
    const fs::path here = root_ / hostile;
    fs::create_directory(here);
    std::ofstream(here / "x.pdb") << good;
    std::ofstream(here / "vask_block.py") << plugin;
    child_result r = run_exe(here, args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, "cannot be named in a PyMOL script: it holds a ',' or ';'")) << r.err;
    EXPECT_FALSE(fs::exists(here / "s.pml"));
    // the plug-in in a data home so named
    fs::remove(here / "vask_block.py");
    fs::create_directories(here / "data" / "pymol");
    std::ofstream(here / "data" / "pymol" / "vask_block.py") << plugin;
    put("x.pdb", good);
    const scoped_env home("BELQO_VASK", here.string());
    r = run_exe(dir_, args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, "cannot be named in a PyMOL script")) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "s.pml"));
    fs::remove_all(here);
  }
}

// Colours are written into the cartoon script as they stand: one that holds
// more than a colour is refused before the script is begun.
TEST_F(BadInput, cartoon_colours_never_carry_a_command) {
  const std::string good = test::read_file(test::test_data("1bna.pdb"));
  const std::string refused = "is no PyMOL colour (a name, 0xRRGGBB or [r, g, b])";
  const std::vector<bad_case> cases = {
      {"nucleic-acid colour with ';'", {{"x.pdb", good}},
       {"-i=x.pdb", "--cartoon-block", "--cartoon-color=red;system touch INJECTED", "-o=c.pml"}, 1, refused},
      {"protein colour with ','", {{"x.pdb", good}},
       {"-i=x.pdb", "--cartoon-block", "--cartoon-protein-color=red, all", "-o=c.pml"}, 1, refused},
      // the block file is named after the structure: a name the check allows
      {"an RGB list is a colour", {{"vask-x.pdb", good}},
       {"-i=vask-x.pdb", "--cartoon-block", "--cartoon-color=[1, 0.5, 0]", "-o=c.pml"}, 0, ""},
  };
  for (const auto& c : cases) check(c);
}

// A folder name PyMOL's run takes as it is (blanks, '#', '=', quotes of the
// other kind) is kept, and the plug-in really loads from there.
TEST_F(WorkFolder, the_stacking_plugin_loads_from_an_odd_folder_name) {
  const fs::path here = root_ / "a b#c=d'e";
  fs::create_directory(here);
  std::ofstream(here / "x.pdb") << test::read_file(test::test_data("1bna.pdb"));
  std::ofstream(here / "vask_block.py") << test::read_file(test::test_data("../../data/pymol/vask_block.py"));
  const child_result r = run_exe(here, {"task", "--stacking-diagram=block", "-i=x.pdb", "-o=s.pml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string script = test::read_file((here / "s.pml").string());
  EXPECT_TRUE(has(script, "\nrun " + here.string() + "/vask_block.py\n")) << script.substr(0, 300);
  if (std::system("/usr/bin/python3 -c 'import pymol' >/dev/null 2>&1") != 0) GTEST_SKIP() << "PyMOL is not installed";
  const std::string exe_dir = fs::path(VASK_EXE).parent_path().string();
  const std::string cmd = "cd \"" + here.string() + "\" && PATH='" + exe_dir +
                          "':\"$PATH\" /usr/bin/python3 -m pymol -cq s.pml -d "
                          "'print(\"OBJECTS\", \" \".join(n + \"=\" + cmd.get_type(n) for n in cmd.get_names()))' "
                          ">pymol.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string log = test::read_file((here / "pymol.log").string());
  EXPECT_FALSE(has(log, "rror")) << log;
  EXPECT_TRUE(has(log, " blocks=object:cgo")) << log;
}

// The plug-in of the working folder wins over the data home's, but only a
// regular file: a FIFO under its name would hold PyMOL's run of it for good
// (and the run's locks with it), a folder would draw no blocks without a
// word. The stub PyMOL reads the plug-in its script runs, as PyMOL does.
TEST_F(WorkFolder, the_stacking_plugin_look_up_takes_regular_files_only) {
  const std::string plugin = test::read_file(test::test_data("../../data/pymol/vask_block.py"));
  ASSERT_FALSE(plugin.empty());
  const fs::path home = root_ / "home", bin = root_ / "elsewhere";
  fs::create_directories(home / "data" / "pymol");
  std::ofstream(home / "data" / "pymol" / "vask_block.py") << plugin;
  const std::string shipped = (home / "data" / "pymol" / "vask_block.py").string();
  // the reader of the plug-in gives up after a while of its own: no process
  // of the test is left waiting on the FIFO when the mend is missing
  std::ofstream(bin / "pymol") << "#!/bin/sh\n"
                                  "p=$(/bin/sed -n 's/^run //p' \"$2\")\n"
                                  "timeout 5 cat -- \"$p\" >/dev/null || exit 1\n"
                                  "f=$(/bin/sed -n 's/^png //p' \"$2\"); echo PNG > \"$f\"\n";
  std::ofstream(bin / "convert") << "#!/bin/sh\n/bin/cp \"$7\" \"$8\"\n";
  for (const char* stub : {"pymol", "convert"}) fs::permissions(bin / stub, fs::perms::owner_all);
  const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const scoped_env path("PATH", bin.string() + ":" + saved);
  const scoped_env data("BELQO_VASK", home.string());
  const scoped_env no_display("DISPLAY", "");
  enum class kind { fifo, folder, regular };
  for (const kind k : {kind::fifo, kind::folder, kind::regular}) {
    SCOPED_TRACE(k == kind::fifo ? "a FIFO" : k == kind::folder ? "a folder" : "a regular file");
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    put("x.pdb", test::read_file(test::test_data("1bna.pdb")));
    const fs::path here = dir_ / "vask_block.py";
    if (k == kind::fifo) {
      ASSERT_EQ(mkfifo(here.c_str(), 0644), 0);
    } else if (k == kind::folder) {
      fs::create_directory(here);
    } else {
      put("vask_block.py", plugin);
    }
    const child_result r = run_exe(dir_, {"task", "--stacking-diagram=fill,run", "-i=x.pdb", "-o=s.pml"},
                                   {.watched_fifo = k == kind::fifo ? here.c_str() : nullptr});
    ASSERT_FALSE(r.timed_out) << r.watcher_note;
    EXPECT_FALSE(r.fifo_opened) << "waited on the FIFO";
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string taken = k == kind::regular ? here.string() : shipped;
    EXPECT_TRUE(has(test::read_file((dir_ / "s.pml").string()), "\nrun " + taken + "\n"))
        << test::read_file((dir_ / "s.pml").string()).substr(0, 300);
    EXPECT_EQ(test::read_file((dir_ / "x.png").string()), "PNG\n");
    EXPECT_TRUE(k == kind::fifo ? fs::is_fifo(here) : k == kind::folder ? fs::is_directory(here) : is_plain(here));
    EXPECT_FALSE(fs::exists(dir_ / "vask-lock"));
  }
}

// ---------------------------------------------------------------- programs we call

// Stubs first on PATH: pymol writes the image its script asks for; convert,
// like ImageMagick's, takes an argument starting with '-' for an option.
TEST_F(WorkFolder, a_name_starting_with_a_dash_never_reaches_a_program_as_an_option) {
  const fs::path bin = root_ / "elsewhere";
  const std::string calls = (bin / "calls.txt").string();
  auto stub = [&](const std::string& name, const std::string& body) {
    const fs::path file = bin / name;
    std::ofstream(file) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << calls << "'\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
  };
  stub("pymol", "f=$(/bin/sed -n 's/^png //p' \"$2\"); [ -n \"$f\" ] && echo PNG > \"$f\"; exit 0");
  stub("convert",
       "for a in \"$7\" \"$8\"; do case \"$a\" in -*) echo \"unrecognized option '$a'\" >&2; exit 1;; esac; done\n"
       "/bin/cp \"$7\" \"$8\"");
  put("-lead.pdb", test::read_file(test::test_data("1bna.pdb")));
  const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  child_result r;
  {
    const scoped_env path("PATH", bin.string() + ":" + saved);
    const scoped_env no_display("DISPLAY", "");
    r = run_exe(dir_, {"-i=-lead.pdb", "--cartoon-block=run", "-o=c.pml"});
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(test::read_file(calls), "convert -trim +repage -border 10 -bordercolor white ./-lead-pymol.png "
                                          "./-lead.png\n"))
      << test::read_file(calls);
  EXPECT_EQ(test::read_file((dir_ / "-lead.png").string()), "PNG\n");
  EXPECT_FALSE(fs::exists(dir_ / "-lead-pymol.png"));
}

// ---------------------------------------------------------------- numbers of the options

TEST_F(BadInput, option_numbers_that_are_not_finite_are_refused) {
  const std::string good = test::read_file(test::test_data("1bna.pdb"));
  const std::string not_finite = "a value that is not a finite number";
  auto row = [&](const std::string& name, std::vector<std::string> args) {
    return bad_case{name, {{"x.pdb", good}}, std::move(args), 1, not_finite};
  };
  const std::vector<bad_case> cases = {
      row("search: slide nan", {"search", "--stretch=slide:nan", "-t=x.pdb"}),
      row("search: roll -inf beside a good slide", {"search", "--stretch=slide:1,roll=-inf", "-t=x.pdb"}),
      row("search: slide beyond a double", {"search", "--stretch=slide:1e999", "-t=x.pdb"}),
      row("search: step nan", {"search", "--stretch=slide:1;step=nan", "-t=x.pdb"}),
      row("search: cutoff nan", {"search", "--cutoff=nan", "--query=x.pdb", "-t=x.pdb"}),
      row("rebuild: G4 twist nan", {"rebuild", "--G4-model=+-+:nan:3.4", "-o=m.pdb"}),
      row("rebuild: G4 rise inf", {"rebuild", "--G4-model=+-+:30:inf", "-o=m.pdb"}),
      row("rebuild: propeller nan", {"rebuild", "--propeller=nan", "-o=m.pdb"}),
      row("composite: pitch inf", {"composite", "--circular-dna", "--pitch=inf", "-o=c.par"}),
      row("triz: cutoff nan", {"triz", "--cutoff=nan", "-i=x.pdb", "-o=t.txt"}),
      row("fiber: repeat infinity", {"fiber", "--repeat=infinity", "-o=m.pdb"}),
      row("task: clash nan", {"task", "--clash=nan", "-i=x.pdb", "-o=t.pdb"}),
      row("main: H-bond distance inf", {"-i=x.pdb", "-o=out.txt", "--hbond-dist=inf"}),
  };
  for (const auto& c : cases) check(c);
}

// ---------------------------------------------------------------- runs that did nothing

TEST_F(BadInput, switches_and_runs_that_do_nothing_say_so) {
  const std::string good = test::read_file(test::test_data("1bna.pdb"));
  const std::string none = "[w] no mutated structure written to 'm.pdb': no nucleotide selected";
  auto mutate = [&](const std::string& name, std::vector<std::string> more, const std::string& message) {
    std::vector<std::string> args = {"mutate", "-i=x.pdb", "-o=m.pdb", "--valid=vask-valid.dat"};
    args.insert(args.end(), more.begin(), more.end());
    return bad_case{name, {{"x.pdb", good}, {"l.txt", "# only a comment\n\n"}}, std::move(args), 0, message};
  };
  const std::vector<bad_case> cases = {
      mutate("mutate: no nucleotide matches", {"--entry=chain=Z to=A"}, none),
      mutate("mutate: every entry invalid", {"--entry=foo"}, none),
      mutate("mutate: entries of blanks only", {"--entry=   "}, none),
      mutate("mutate: a list of comments only", {"--list=l.txt"}, none),
      mutate("mutate: a switch of an unknown word", {"--enum=foo"},
             "[w] option '--enum=foo': 'foo' is neither on (on, 1, yes, true) nor off (off, 0, no, false): taken as on"),
      {"analyze: a duplex of no known kind", {{"x.pdb", good}}, {"analyze", "-i=x.pdb", "-o=a.txt", "--duplex=foo"}, 0,
       "[w] option '--duplex=foo': no stem, curve or cehs in its value: helices with standard frames"},
      {"main: JSON of no known style", {{"x.pdb", good}}, {"-i=x.pdb", "-o=out.json", "--json=foo"}, 0,
       "[w] option '--json=foo': a value of no known JSON style: plain JSON output"},
      {"main: a switch of an unknown word", {{"x.pdb", good}}, {"-i=x.pdb", "-o=out.txt", "--auxfiles=nope"}, 0,
       "[w] option '--auxfiles=nope': 'nope' is neither on"},
      {"composite: a switch of an unknown word", {}, {"composite", "--circular-dna", "--separate=maybe", "-o=c.par"},
       kEither, "[w] option '--separate=maybe': 'maybe' is neither on"},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(WorkFolder, mutate_switches_read_off_words_and_keep_an_earlier_file_said) {
  put("x.pdb", test::read_file(test::test_data("1bna.pdb")));
  // an off word turns the switch off: the entry is applied, nothing enumerated
  child_result r = run_exe(dir_, {"mutate", "-i=x.pdb", "-o=m.pdb", "--enum=no", "--whole=off",
                                  "--entry=chain=A num=1 to=G"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string model = test::read_file((dir_ / "m.pdb").string());
  EXPECT_TRUE(has(model, "REMARK VASK mutate: A.DC1 to G\n")) << model.substr(0, 300);
  EXPECT_FALSE(has(r.err, "as a whole")) << r.err;
  EXPECT_FALSE(has(model, "# For each entry")) << model.substr(0, 300);
  // a run that selects nothing leaves the earlier model and says so
  r = run_exe(dir_, {"mutate", "-i=x.pdb", "-o=m.pdb", "--entry=chain=Z to=A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "--- no matched nucleotides in 'x.pdb' ---\n")) << r.err;
  EXPECT_TRUE(has(r.err, "[w] no mutated structure written to 'm.pdb': no nucleotide selected (the file of that "
                         "name is left as it was)\n"))
      << r.err;
  EXPECT_EQ(test::read_file((dir_ / "m.pdb").string()), model);
}

}  // namespace
}  // namespace vask
