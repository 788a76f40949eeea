// A run's start: the settings at their defaults (set_globals) and the file
// layer's records of an earlier run in this process forgotten, so that a run
// lists only the files it makes and checks a data file on its own first read.
#pragma once

namespace vask {

void start_run(const char* program_path);

}  // namespace vask
