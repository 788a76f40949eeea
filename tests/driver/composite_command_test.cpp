// The composite sub-command's output when it is no regular file: standard
// output spelt "-" while standard input stays open, /dev/stdout into a pipe,
// a FIFO with a reader and /dev/null. The model goes out to each and is never
// read back from it; a run that would wait on the stream fails at the wall
// guard instead of hanging the suite. And the model's format: PDB, as every
// file of the assembly.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bad_input_fixture.hpp"
#include "test_util.hpp"

namespace vask::bad_input {
namespace {

// A FIFO read to its end on a thread of the test, as the next program of a
// pipeline reads it. text() waits for the end, and lets a reader that no
// writer ever came to go (it then reads nothing).
class fifo_reader {
 public:
  explicit fifo_reader(std::string path) : path_(std::move(path)) {
    ok_ = mkfifo(path_.c_str(), 0600) == 0;
    if (ok_) thread_ = std::thread([this] { read_all(); });
  }
  ~fifo_reader() { text(); }
  fifo_reader(const fifo_reader&) = delete;
  fifo_reader& operator=(const fifo_reader&) = delete;
  bool ok() const { return ok_; }
  const std::string& text() {
    while (thread_.joinable() && !done_) {
      // a writer opened without waiting exists only while the reader waits in its open
      const int w = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (w >= 0) close(w);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (thread_.joinable()) thread_.join();
    return text_;
  }

 private:
  void read_all() {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[65536];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text_.append(buf, static_cast<size_t>(n));
      close(fd);
    }
    done_ = true;
  }
  std::string path_, text_;
  bool ok_ = false;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A FIFO that stays open for writing while the object lives, with nothing
// written: as standard input, a run that reads it waits for good.
class open_input {
 public:
  explicit open_input(const std::string& path) : path_(path) {
    if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~open_input() {
    if (fd_ >= 0) close(fd_);
  }
  open_input(const open_input&) = delete;
  open_input& operator=(const open_input&) = delete;
  bool ok() const { return fd_ >= 0; }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
  int fd_ = -1;
};

class CompositeCommand : public BadInput {
 protected:
  // A fresh working folder holding the binding template.
  fs::path fresh(const std::string& name) {
    const fs::path dir = root_ / name;
    fs::create_directory(dir);
    fs::copy_file(test::test_data("1a73-assembly-1.cif"), dir / "site.cif");
    return dir;
  }
  static void ended_well(const child_result& r) {
    ASSERT_FALSE(r.timed_out) << "still running after " << kWallGuard.count() << " s: it waits on its output";
    ASSERT_EQ(r.signal, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 3000);
  }
};

// The junctions are measured and the model mutated and split into an
// ensemble, each step reading the model back: from a file of the run's own,
// whatever the output is. Each output gets the very model a regular file gets.
TEST_F(CompositeCommand, model_reaches_every_output_and_is_never_read_back) {
  const std::vector<std::string> build{"composite", "--bind=5:site.cif", "--seq=(ACGT)6", "--mut", "--sepa"};
  auto with = [&](const std::string& output) {
    std::vector<std::string> args = build;
    args.push_back("-o=" + output);
    return args;
  };
  const fs::path plain = fresh("plain");
  const child_result p = run_exe(plain, with("m.pdb"));
  ended_well(p);
  const std::string model = test::read_file((plain / "m.pdb").string());
  ASSERT_TRUE(model.starts_with("MODEL        1\nREMARK    the duplex\n")) << model.substr(0, 200);

  {
    SCOPED_TRACE("-o=- with standard input open");
    const fs::path dir = fresh("dash");
    open_input in((root_ / "in.fifo").string());
    ASSERT_TRUE(in.ok());
    const child_result r = run_exe(dir, with("-"), {.stdin_path = in.path()});
    ended_well(r);
    EXPECT_EQ(r.out, model);
  }
  {
    SCOPED_TRACE("-o=/dev/stdout into a pipe");
    const fs::path dir = fresh("devstdout");
    fifo_reader pipe((root_ / "pipe.fifo").string());
    ASSERT_TRUE(pipe.ok());
    const std::string out = (root_ / "pipe.fifo").string();
    const child_result r = run_exe(dir, with("/dev/stdout"), {.stdout_path = out.c_str()});
    ended_well(r);
    EXPECT_EQ(pipe.text(), model);
  }
  {
    SCOPED_TRACE("-o=FIFO with a reader");
    const fs::path dir = fresh("fifo");
    fifo_reader reader((dir / "out.fifo").string());
    ASSERT_TRUE(reader.ok());
    const child_result r = run_exe(dir, with("out.fifo"));
    ended_well(r);
    EXPECT_EQ(reader.text(), model);
  }
  {
    SCOPED_TRACE("-o=/dev/null");
    const fs::path dir = fresh("null");
    const child_result r = run_exe(dir, with("/dev/null"));
    ended_well(r);
    EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
  }
}

// The runs that build the model write PDB, and the mutation and ensemble
// steps read it back as such: --cif-output leaves the model as it is, and
// says so.
TEST_F(CompositeCommand, cif_output_leaves_the_model_pdb) {
  const std::vector<std::string> build{"composite", "--bind=5:site.cif", "--seq=(ACGT)6", "--mut", "--sepa", "-o=m.pdb"};
  const fs::path plain = fresh("plain");
  ended_well(run_exe(plain, build));
  std::vector<std::string> cif_args = build;
  cif_args.push_back("--cif-output");
  const fs::path cif = fresh("cif");
  const child_result r = run_exe(cif, cif_args);
  ended_well(r);
  EXPECT_NE(r.err.find("[i] ignore --format-output=mmcif; PDB files are generated\n"), std::string::npos) << r.err;
  EXPECT_EQ(test::read_file((cif / "m.pdb").string()), test::read_file((plain / "m.pdb").string()));
}

// The circle's parameters: standard output by any name takes them alone,
// with no rebuild (which would read them back from standard input, or from
// the pipe). Before, a pipe named /dev/stdout was refused as no regular file.
TEST_F(CompositeCommand, circle_parameters_to_a_stream) {
  const fs::path plain = fresh("plain");
  const child_result p = run_exe(plain, {"composite", "--circular-dna=100", "-o=stdout"});
  ended_well(p);
  ASSERT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 100) << p.out.substr(0, 200);
  {
    SCOPED_TRACE("-o=- with standard input open");
    const fs::path dir = fresh("dash");
    open_input in((root_ / "in.fifo").string());
    ASSERT_TRUE(in.ok());
    const child_result r = run_exe(dir, {"composite", "--circular-dna=100", "-o=-"}, {.stdin_path = in.path()});
    ended_well(r);
    EXPECT_EQ(r.out, p.out);
    EXPECT_FALSE(fs::exists(dir / "vask-circular.pdb"));
  }
  {
    SCOPED_TRACE("-o=/dev/stdout into a pipe");
    const fs::path dir = fresh("devstdout");
    const std::string out = (root_ / "pipe.fifo").string();
    fifo_reader pipe(out);
    ASSERT_TRUE(pipe.ok());
    const child_result r = run_exe(dir, {"composite", "--circular-dna=100", "-o=/dev/stdout"}, {.stdout_path = out.c_str()});
    ASSERT_FALSE(r.timed_out);
    ended_well(r);
    EXPECT_EQ(pipe.text(), p.out);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"site.cif"});
  }
}

}  // namespace
}  // namespace vask::bad_input
