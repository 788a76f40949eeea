// The harness of the bad-input tests: runs the executable in a scratch
// folder with hostile files and options, and checks how it ended and that the
// user's files were left alone. Shared by the test files of that table.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_util.hpp"

namespace vask::bad_input {

namespace fs = std::filesystem;

constexpr int kEither = -1;  // exit status 0 or 1 both documented
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VASK_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VASK_SANITIZED_BUILD 1
#endif
#endif
#ifdef VASK_SANITIZED_BUILD
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A run may use this much processor time. The sanitizers take about three
// times the optimised build's, more again when the suite's shards share the
// cores (12,000 atoms piled on 90 points: 1.8 s optimised, 4.8 s sanitized
// alone, 15 s with eight shards), so their bound keeps the same margin. The
// wall-clock guard only stops a child that hangs, since a loaded machine can
// stretch any run.
constexpr double kCpuLimit = kSanitized ? 30.0 : 15.0;
constexpr auto kWallGuard = std::chrono::seconds(120);

struct child_result {
  bool timed_out = false;
  bool fifo_opened = false;  // the run opened the watched FIFO to read (exe_options::watched_fifo)
  std::string watcher_note;  // why the watcher could not see a FIFO wait (no_wait_channel), else ""
  double cpu_seconds = 0;
  int signal = 0;   // non-zero when a signal ended the child
  int status = -1;  // exit status
  long max_rss_kb = 0;
  std::string out, err;
};

// What a run of the executable changes from the plain case.
struct exe_options {
  long max_files = 0;                  // > 0 lowers the child's limit of open descriptors
  const char* stdout_path = nullptr;   // takes standard output instead (such as /dev/full)
  const char* stdin_path = nullptr;    // becomes standard input
  long max_memory_mb = 0;              // > 0 limits the child's address space
  std::vector<int> closed_fds{};       // of 0, 1 and 2: closed as by the shell's "<&-", ">&-" or "2>&-"
  long max_file_bytes = 0;             // > 0: no file grows past it, a write beyond fails as on a full disk
  // A FIFO the run should never read: whenever the run waits to read it,
  // the harness opens it for writing and closes it again, so that the run
  // goes on (reading nothing), and notes it in fifo_opened.
  const char* watched_fifo = nullptr;
  const char* env = nullptr;           // "NAME=value": added to the child's environment only
};

// The kernel function a sleeping process waits in, from /proc/PID/wchan:
// "0" where the kernel gives none (the symbols hidden from this user).
inline std::string wait_channel(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(in, where);
  return where;
}

// Whether the process is held in an open of a FIFO that waits for a writer.
inline bool waits_for_a_fifo_writer(pid_t pid) { return wait_channel(pid) == "wait_for_partner"; }

// What the watcher says when a run it watches reaches the wall guard while
// the wait channel reads "0": the wait for the FIFO's writer went unseen.
inline std::string no_wait_channel(pid_t pid) {
  return "/proc/" + std::to_string(pid) + "/wchan gives no wait channel here (it reads '0'): a wait for a FIFO's "
         "writer is seen only at the wall guard";
}

// Runs the executable with args in dir, standard output and error captured
// in files beside dir (so they are not part of the folder's contents). What
// a closed descriptor would have captured stays empty.
inline child_result run_exe(const fs::path& dir, const std::vector<std::string>& args, const exe_options& opt = {}) {
  const long max_files = opt.max_files;
  const char* stdout_path = opt.stdout_path;
  const char* stdin_path = opt.stdin_path;
  const long max_memory_mb = opt.max_memory_mb;
  const std::vector<int>& closed_fds = opt.closed_fds;
  const long max_file_bytes = opt.max_file_bytes;
  const fs::path out_file = stdout_path != nullptr ? fs::path(stdout_path) : dir.parent_path() / "stdout.txt";
  const fs::path err_file = dir.parent_path() / "stderr.txt";
  std::vector<std::string> words{VASK_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // made before the fork: the child only passes it on
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  std::string extra = opt.env != nullptr ? opt.env : "";
  if (!extra.empty()) envp.push_back(extra.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out_file.c_str(), O_WRONLY | (stdout_path != nullptr ? 0 : O_CREAT | O_TRUNC), 0644);
    int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(126);
    if (stdin_path != nullptr) {
      int i = open(stdin_path, O_RDONLY);
      if (i < 0) _exit(126);
      dup2(i, 0);
    }
    if (max_files > 0) {
      struct rlimit lim {static_cast<rlim_t>(max_files), static_cast<rlim_t>(max_files)};
      if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(126);
    }
    if (max_memory_mb > 0) {
      const auto bytes = static_cast<rlim_t>(max_memory_mb) << 20;
      struct rlimit lim {bytes, bytes};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
    }
    if (max_file_bytes > 0) {
      // ignored, the signal leaves the failed write to report EFBIG (inherited by exec)
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim {static_cast<rlim_t>(max_file_bytes), static_cast<rlim_t>(max_file_bytes)};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
    }
    dup2(o, 1);
    dup2(e, 2);
    for (const int fd : closed_fds) close(fd);
    execve(VASK_EXE, argv.data(), envp.data());
    _exit(127);
  }
  child_result r;
  int ws = 0;
  struct rusage ru {};
  const auto deadline = std::chrono::steady_clock::now() + kWallGuard;
  while (wait4(pid, &ws, WNOHANG, &ru) == 0) {
    // a run that only looks at the FIFO (opened without waiting, to see what
    // it is) is no reader: only one the kernel holds waiting for a writer
    if (opt.watched_fifo != nullptr && waits_for_a_fifo_writer(pid)) {
      r.fifo_opened = true;
      const int w = open(opt.watched_fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (w >= 0) close(w);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      if (opt.watched_fifo != nullptr && wait_channel(pid) == "0") r.watcher_note = no_wait_channel(pid);
      kill(pid, SIGKILL);
      wait4(pid, &ws, 0, &ru);
      r.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  r.max_rss_kb = ru.ru_maxrss;
  if (!r.timed_out) {
    if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
    if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  }
  if (stdout_path == nullptr) r.out = test::read_file(out_file.string());
  r.err = test::read_file(err_file.string());
  return r;
}

// ATOM records of the first residues of the tRNA fixture.
inline std::vector<std::string> trna_atoms(size_t n) {
  std::ifstream in(test::test_data("1ehz.pdb"));
  std::vector<std::string> lines;
  for (std::string l; lines.size() < n && std::getline(in, l);)
    if (l.rfind("ATOM  ", 0) == 0) lines.push_back(l);
  return lines;
}

inline std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Each line with columns [first, first + width) (1-based) replaced by text,
// right-justified and cut to the width.
inline std::string with_field(std::vector<std::string> lines, size_t first, size_t width,
                       const std::string& text) {
  std::string t = text.size() >= width ? text.substr(0, width) : std::string(width - text.size(), ' ') + text;
  for (auto& l : lines) l.replace(first - 1, width, t);
  return join(lines);
}

inline std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// An mmCIF atom loop with the usual tags; rows given as text.
inline const char* const kCifTags =
    "data_test\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
    "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n"
    "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n"
    "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";

// The tRNA atoms as mmCIF rows (16 values each); chain and number by callback.
inline std::string cif_rows(const std::vector<std::string>& atoms,
                     const std::function<std::string(size_t, const std::string&)>& chain,
                     const std::function<std::string(size_t, const std::string&)>& number) {
  std::string s;
  for (size_t i = 0; i < atoms.size(); ++i) {
    const std::string& l = atoms[i];
    auto col = [&](size_t a, size_t w) {
      std::string f = l.substr(a - 1, w);
      f.erase(0, f.find_first_not_of(' '));
      f.erase(f.find_last_not_of(' ') + 1);
      return f.empty() ? std::string("?") : f;
    };
    std::string name = col(13, 4);
    if (name.find('\'') != std::string::npos) name = "\"" + name + "\"";
    s += "ATOM " + std::to_string(i + 1) + " " + col(77, 2) + " " + name + " . " + col(18, 3) +
         " " + chain(i, l) + " " + number(i, l) + " " + col(31, 8) + " " + col(39, 8) + " " +
         col(47, 8) + " 1.00 20.00 " + number(i, l) + " " + chain(i, l) + " 1\n";
  }
  return s;
}

struct bad_case {
  std::string name;
  std::map<std::string, std::string> files;  // created in the working folder
  std::vector<std::string> args;
  int status;             // expected exit status, or kEither
  std::string message;    // expected in the run log (standard error); "" for any
};

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vask-bad-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs one case in a fresh folder and checks how it ended and what it left.
  void check(const bad_case& c) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root_ / "work";
    fs::remove_all(dir);
    fs::create_directory(dir);
    for (const auto& [name, text] : c.files) {
      if (name.back() == '/') {
        fs::create_directory(dir / name);
      } else {
        std::ofstream(dir / name, std::ios::binary) << text;
      }
    }
    child_result r = run_exe(dir, c.args);
    ASSERT_FALSE(r.timed_out) << "still running after " << kWallGuard.count() << " s";
    EXPECT_LT(r.cpu_seconds, kCpuLimit) << "processor time";
    ASSERT_EQ(r.signal, 0) << "ended by signal " << r.signal << "\n" << r.err.substr(0, 2000);
    if (c.status == kEither)
      EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    else
      EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
    for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer",
                               "Uncaught exception"}) {
      EXPECT_EQ(r.err.find(report), std::string::npos) << r.err.substr(0, 4000);
      EXPECT_EQ(r.out.find(report), std::string::npos) << r.out.substr(0, 4000);
    }
    if (!c.message.empty()) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
    }
    if (r.status == 1) {
      // a failure always says something beyond the time used
      std::string said = r.err.substr(0, r.err.rfind("Time used"));
      EXPECT_NE(said.find_first_not_of(" \n\a"), std::string::npos);
    }
    // the user's files are as they were; nothing but the named output and
    // prefix-named files appeared
    std::set<std::string> allowed;
    std::string list_output;  // list mode: one report per file, named after it
    for (const auto& a : c.args) {
      if (a.rfind("-o=", 0) == 0) allowed.insert(a.substr(3));
      if (a.rfind("-o=", 0) == 0) list_output = a.substr(3);
      if (a.rfind("--run-log=", 0) == 0) allowed.insert(a.substr(10));
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      auto given = c.files.find(name);
      if (given == c.files.end()) given = c.files.find(name + "/");
      if (given != c.files.end()) {
        if (!entry.is_directory()) {
          EXPECT_EQ(test::read_file(entry.path().string()), given->second) << name << " changed";
        }
        continue;
      }
      // besides the prefix's files, the fixed names of the list reader and of the xyz fit's cleaned copies
      bool ok = allowed.count(name) || name.rfind("vask-", 0) == 0 || name == "PDB-lists.txt" ||
                name == "xyzfile1.dat" || name == "xyzfile2.dat" ||
                (!list_output.empty() && name.rfind(list_output, 0) == 0);
      EXPECT_TRUE(ok) << "unexpected file left: " << name;
    }
    for (const auto& [name, text] : c.files) {
      if (name.back() != '/') {
        EXPECT_TRUE(fs::exists(dir / name)) << name << " removed";
      }
    }
    for (const auto& entry : fs::directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "work" || name == "stdout.txt" || name == "stderr.txt")
          << "file written outside the working folder: " << name;
    }
  }

  fs::path root_;
};


class WorkFolder : public BadInput {
 protected:
  void SetUp() override {
    BadInput::SetUp();
    dir_ = root_ / "work";
    fs::create_directory(dir_);
    fs::create_directory(root_ / "elsewhere");
  }
  void put(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  static bool is_plain(const fs::path& p) { return fs::is_regular_file(fs::symlink_status(p)); }
  fs::path dir_;
};

}  // namespace vask::bad_input
