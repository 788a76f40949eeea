/*
 * Test helpers that turn process-wide state into scoped, checkable pieces. Fatal errors become
 * returned messages, and the global run and program logs are pointed at unnamed temporary files
 * and read back. Compressed test data is unpacked once into the build tree. Each scoped class
 * saves or resets shared state in its constructor and puts it back in its destructor.
 */
#include "files/file_claims.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vask::test {

namespace fs = std::filesystem;

std::string fatal_message(const std::function<void()>& f, int* status) {
  try {
    f();
  } catch (const fatal_error& e) {
    // status is optional; a null pointer leaves the caller's value untouched.
    if (status) *status = e.status;
    return e.what();
  }
  return "<no fatal>";
}

FILE* open_tmpfile() {
  // the C library's tmpfile() reads no TMPDIR: a suite pointed at a scratch
  // folder keeps every temporary there
  const char* env = std::getenv("TMPDIR");
  const std::string folder = env != nullptr && *env != '\0' ? env : "/tmp";
  errno = 0;
  // unnamed, so it goes with its last descriptor whatever ends the run
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errno values are read as the folder's file system lacking unnamed files; any other
  // failure goes straight to the fatal report.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // a file system without unnamed files: a named one, removed at once
    std::string name = folder + "/vask-tmp-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  FILE* fp = fd >= 0 ? ::fdopen(fd, "w+") : nullptr;
  if (fp == nullptr) {
    // errno is kept before close, which may overwrite it.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    fatal("[e] cannot make a temporary file in '%s': %s\n", folder.c_str(), std::strerror(err));
  }
  return fp;
}

log_capture::log_capture(bool program_log) : saved_run_(RUNLOG), saved_prg_(PRGLOG) {
  run_ = open_tmpfile();
  RUNLOG = run_;
  if (program_log) {
    prg_ = open_tmpfile();
    PRGLOG = prg_;
  }
}

log_capture::~log_capture() {
  // The globals are restored before the files close, so no log write reaches a closed stream; prg_
  // stays null without a program log and is skipped.
  RUNLOG = saved_run_;
  PRGLOG = saved_prg_;
  if (run_) std::fclose(run_);
  if (prg_) std::fclose(prg_);
}

std::string read_stream(FILE* fp) {
  if (fp == nullptr) return {};
  std::fflush(fp);
  // The position is put back afterwards so later writes keep appending after the text read.
  long pos = std::ftell(fp);
  std::rewind(fp);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  std::fseek(fp, pos, SEEK_SET);
  return s;
}

std::string log_capture::text() const { return read_stream(run_); }
std::string log_capture::prg_text() const { return read_stream(prg_); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string test_data(const std::string& name) {
  const fs::path plain = fs::path(VASK_TEST_DATA) / name;
  const fs::path packed = fs::path(VASK_TEST_DATA) / (name + ".gz");
  // A plain file wins over a .gz. With neither, the plain path still comes back: "x.bam" missing
  // both yields <data>/x.bam, which test_data_unzipped turns into "".
  if (fs::exists(plain) || !fs::exists(packed)) return plain.string();
  const fs::path out = fs::path(VASK_TEST_DATA_UNPACKED) / name;
  // The unpacked copy is reused unless the .gz is newer.
  if (fs::exists(out) && fs::last_write_time(out) >= fs::last_write_time(packed)) return out.string();
  // Test processes run in parallel: each unpacks into a file of its own and
  // renames it into place, so no reader sees a half-written copy.
  fs::create_directories(out.parent_path());
  const fs::path part = out.string() + ".part" + std::to_string(getpid());
  const std::string cmd = "gzip -dc '" + packed.string() + "' > '" + part.string() + "'";
  if (std::system(cmd.c_str()) != 0) {
    fs::remove(part);
    throw std::runtime_error("cannot unpack test data with: " + cmd);
  }
  fs::rename(part, out);
  return out.string();
}

std::string test_data_unzipped(const std::string& name) {
  const std::string path = test_data(name);
  return fs::exists(path) ? path : std::string();
}

void oracle_missing(const std::string& what) { GTEST_SKIP() << what; }

scratch_cwd::scratch_cwd(const std::string& stem) : saved_(fs::current_path().string()) {
  std::string tmpl = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + tmpl);
  dir_ = tmpl;
  fs::current_path(dir_);
}

planned_files::planned_files(const std::vector<std::string>& names) {
  // Earlier claims are dropped first so the plan holds only these names.
  forget_claims();
  for (const std::string& name : names) claim_own_output("auxiliary file", name);
  seal_claims();
}

planned_files::~planned_files() { forget_claims(); }

scratch_cwd::~scratch_cwd() {
  std::error_code ec;
  // The error_code overloads keep the destructor from throwing; leaving the scratch folder first
  // means the process is never left inside a removed folder.
  fs::current_path(saved_, ec);
  fs::remove_all(dir_, ec);
}

}  // namespace vask::test
