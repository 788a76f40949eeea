// A run's start: see run_start.hpp.
#include "files/run_start.hpp"

#include "files/file.hpp"
#include "support/settings.hpp"

namespace vask {

void start_run(const char* program_path) {
  set_globals(program_path);
  forget_made_files();  // the claims too
  forget_data_file_reads();
}

}  // namespace vask
