// A file a writer's plan names, with what it is to the run: the claim step
// takes each name under its use, so that one name planned for two different
// files is refused with both uses named, not taken twice and one file lost.
#pragma once

#include <string>
#include <vector>

namespace vask {

struct planned_file {
  std::string what;   // its use, as the claim step's messages name it
  std::string name;
  bool made = true;   // made by this run (claimed), or only named in a script for its reader to make
};

// Ends the run with "[e] the WHAT and the WHAT are both named 'NAME': one
// would be lost" when one file stands in the list for two uses, under one
// name or two (same_file).
void check_planned_files(const std::vector<planned_file>& files);

}  // namespace vask
