// Run log, program log and verbosity: see log.hpp.
#include "support/log.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "support/error.hpp"
#include "support/settings.hpp"

namespace vask {

long VERBOSITY = 0;
FILE* RUNLOG = stderr;
FILE* PRGLOG = nullptr;

void runlog_msg(const char* fmt, ...) {
  // A closed run log (null) drops the message; the arguments are never read.
  if (RUNLOG == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(RUNLOG, fmt, ap);
  va_end(ap);
}

void prglog_msg(const char* fmt, ...) {
  if (PRGLOG == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(PRGLOG, fmt, ap);
  va_end(ap);
}

void logit(const char* s) {
  runlog_msg("%s", s);
  prglog_msg("%s", s);
}

void logit_fatal(const char* s) {
  // The message reaches both logs before fatal, and fatal gets it as an argument rather than as
  // its format, so a '%' in s prints literally.
  logit(s);
  fatal("%s", s);
}

void logit_verbose(const char* s) {
  if (VERBOSITY > 0) runlog_msg("%s", s);
  prglog_msg("%s", s);
}

void logit_test(const char* s) {
  if (Gvars.test) runlog_msg("%s", s);
  prglog_msg("%s", s);
}

void logitf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  logit(vformat(fmt, ap).c_str());
  va_end(ap);
}

void logit_verbosef(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  logit_verbose(vformat(fmt, ap).c_str());
  va_end(ap);
}

void logit_testf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  logit_test(vformat(fmt, ap).c_str());
  va_end(ap);
}

void prglog_new_runlog(const char* fmt, ...) {
  va_list ap;
  // Each stream gets its own va_start/va_end pair, because one va_list cannot be walked twice; the
  // run log sees these messages only in experimental runs.
  if (PRGLOG != nullptr) {
    va_start(ap, fmt);
    std::vfprintf(PRGLOG, fmt, ap);
    va_end(ap);
  }
  if (Gvars.experimental && RUNLOG != nullptr) {
    va_start(ap, fmt);
    std::vfprintf(RUNLOG, fmt, ap);
    va_end(ap);
  }
}

held_messages::held_messages() {
  run_.stream = open_memstream(&run_.text, &run_.size);
  prg_.stream = open_memstream(&prg_.text, &prg_.size);
  // If either memory stream fails, the globals stay as they were and holding_ stays false, so
  // stop() does nothing.
  if (run_.stream == nullptr || prg_.stream == nullptr) return;  // nothing held: written as they come
  // Saved so that stop() can put the earlier streams back.
  before_run_ = RUNLOG;
  before_prg_ = PRGLOG;
  RUNLOG = run_.stream;
  PRGLOG = prg_.stream;
  holding_ = true;
}

held_messages::~held_messages() {
  // stop must come first: while holding, RUNLOG is run_'s own stream, which pass_to closes before
  // it writes to RUNLOG.
  stop();
  release();
}

void held_messages::stop() {
  // The guard makes a second stop harmless, e.g. an explicit stop followed by the destructor's.
  if (!holding_) return;
  holding_ = false;
  RUNLOG = before_run_;
  PRGLOG = before_prg_;
}

void held_messages::release() {
  run_.pass_to(RUNLOG);
  prg_.pass_to(PRGLOG);
}

held_messages::buffer::~buffer() {
  if (stream != nullptr) std::fclose(stream);
  std::free(text);
}

void held_messages::buffer::pass_to(FILE* log) {
  if (stream == nullptr) return;
  std::fclose(stream);  // text and size are final now
  // With the stream cleared, a later pass_to (the destructor after an explicit release) writes
  // nothing a second time.
  stream = nullptr;
  if (log != nullptr && size > 0) std::fwrite(text, 1, size, log);
}

// VERBOSITY -1 makes both keep_silent and verbose0 true; a VERBOSITY of 1 makes verbose1 true and
// verbose2 false.
bool keep_silent() { return VERBOSITY == -1; }
bool verbose0() { return VERBOSITY < 1; }
bool verbose1() { return VERBOSITY > 0; }
bool verbose2() { return VERBOSITY > 1; }

}  // namespace vask
