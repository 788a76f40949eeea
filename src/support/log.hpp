// Run log and program log, and the verbosity level.
//
// The run log carries messages for the user (standard error by default), the
// program log extra detail for the developer (off by default). Every writer
// does nothing when its stream is null.
#pragma once

#include <cstddef>
#include <cstdio>

namespace vask {

extern long VERBOSITY;  // -1 silent, 0 normal (default), 1 more, 9 most
extern FILE* RUNLOG;    // null when closed
extern FILE* PRGLOG;    // null when closed

[[gnu::format(printf, 1, 2)]] void runlog_msg(const char* fmt, ...);
[[gnu::format(printf, 1, 2)]] void prglog_msg(const char* fmt, ...);
void logit(const char* s);                        // s to both logs
[[noreturn]] void logit_fatal(const char* s);     // s to both logs, then fatal("%s", s)
void logit_verbose(const char* s);                // run log when VERBOSITY > 0; program log always
void logit_test(const char* s);                   // run log with the test switch; program log always
// The same three with a printf format, built whole (no length limit).
[[gnu::format(printf, 1, 2)]] void logitf(const char* fmt, ...);
[[gnu::format(printf, 1, 2)]] void logit_verbosef(const char* fmt, ...);
[[gnu::format(printf, 1, 2)]] void logit_testf(const char* fmt, ...);
[[gnu::format(printf, 1, 2)]] void prglog_new_runlog(const char* fmt, ...);

// The messages of a run's steps before its logs are open, held in memory
// from construction to stop() and then written to the logs in place by
// release(): once they are open, or, when the run ends before that, to the
// streams of before. What is written between stop() and release() (the
// claim step's refusals) goes where it always went.
class held_messages {
 public:
  held_messages();
  ~held_messages();
  held_messages(const held_messages&) = delete;
  held_messages& operator=(const held_messages&) = delete;
  void stop();     // the logs of before in place again
  void release();  // what was held, to the logs now in place

 private:
  struct buffer {
    FILE* stream = nullptr;
    char* text = nullptr;
    size_t size = 0;
    buffer() = default;
    buffer(const buffer&) = delete;
    buffer& operator=(const buffer&) = delete;
    ~buffer();
    void pass_to(FILE* log);
  };
  buffer run_, prg_;
  FILE* before_run_ = nullptr;
  FILE* before_prg_ = nullptr;
  bool holding_ = false;
};

bool keep_silent();  // VERBOSITY == -1
bool verbose0();     // VERBOSITY < 1
bool verbose1();     // VERBOSITY > 0
bool verbose2();     // VERBOSITY > 1

}  // namespace vask
