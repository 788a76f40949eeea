// The table of the program's own names and the manual's table of auxiliary
// files drawn from it: every name in one is in the other, with its prefix
// and the clean-up that removes it.
#include "files/own_names.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/run_start.hpp"
#include "support/settings.hpp"
#include "test_util.hpp"

namespace vask {
namespace {

// A name as the manual writes it: "-suffix" for a prefixed one.
std::string manual_form(const own_name& row) { return row.prefixed ? std::string("-") + row.name : row.name; }

// Gives, for each removal kind, the exact words the manual's third column must hold; the trailing
// empty string is reached only by a value outside the listed cases.
const char* removal_words(removed_by when) {
  switch (when) {
    case removed_by::each_run: return "before each run";
    case removed_by::cleanup: return "by `--cleanup`";
    case removed_by::run_end: return "when its run ends";
    case removed_by::none: return "not removed";
    case removed_by::writer: return "by the run that writes it";
    case removed_by::writer_and_cleanup: return "by the run that writes it, and by `--cleanup`";
  }
  return "";
}

// The cells of each row of the table under "## Auxiliary files".
std::vector<std::vector<std::string>> manual_rows() {
  const std::string manual = test::read_file(std::string(VASK_TEST_DATA) + "/../../docs/manual.md");
  const size_t section = manual.find("\n## Auxiliary files\n");
  EXPECT_NE(section, std::string::npos) << "the manual has no section on the auxiliary files";
  std::vector<std::vector<std::string>> rows;
  if (section == std::string::npos) return rows;
  // The slice runs from the heading to the next "## " heading; when there is none, find gives npos
  // and substr keeps the rest of the manual.
  std::istringstream in(manual.substr(section + 1, manual.find("\n## ", section + 1) - section));
  for (std::string line; std::getline(in, line);) {
    // Skips every line outside the table and its header row, which begins "| file ".
    if (line.rfind("| ", 0) != 0 || line.rfind("| file ", 0) == 0) continue;
    std::vector<std::string> cells;
    std::istringstream cols(line.substr(1));
    // Dropping the leading bar and splitting on the rest yields one cell per column; each loses
    // the single space on both sides, so " `x` " becomes "`x`".
    for (std::string cell; std::getline(cols, cell, '|');) cells.push_back(cell.substr(1, cell.size() - 2));
    rows.push_back(cells);
  }
  return rows;
}

TEST(OwnNames, ManualTableNamesEveryRowWithItsPrefixAndItsCleanUp) {
  std::map<std::string, const own_name*> table;
  // Keyed by the manual's spelling, so a prefixed and an unprefixed row with the same name stay
  // apart; a second row with the same spelling fails.
  for (const own_name& row : own_names_table)
    EXPECT_TRUE(table.emplace(manual_form(row), &row).second) << "twice in the table: " << row.name;
  std::set<std::string> documented;
  const std::regex quoted("`([^`]+)`");
  for (const std::vector<std::string>& cells : manual_rows()) {
    ASSERT_EQ(cells.size(), 4u) << "file | what it holds | removed | read by: " << cells[0];
    for (std::sregex_iterator it(cells[0].begin(), cells[0].end(), quoted), end; it != end; ++it) {
      std::string name = (*it)[1];
      // Dropping the eight characters of "<prefix>" turns "<prefix>-lock" into "-lock", the form
      // manual_form gives a prefixed row.
      if (name.rfind("<prefix>-", 0) == 0) name.erase(0, 8);  // as "-lock"
      SCOPED_TRACE(name);
      EXPECT_TRUE(documented.insert(name).second) << "twice in the manual";
      const auto row = table.find(name);
      if (row == table.end()) {
        ADD_FAILURE() << "in the manual's table, not among the program's own names";
        continue;
      }
      EXPECT_EQ(cells[2], removal_words(row->second->removal)) << "the manual says another clean-up removes it";
    }
  }
  // Each table name must have been found exactly once among the manual's rows.
  for (const auto& [name, row] : table) EXPECT_EQ(documented.count(name), 1u) << name << " is missing from the manual";
}

TEST(OwnNames, NamesOfARun) {
  start_run("belqo-vask");
  mutable_gvars().prefix = "p";
  // With prefix "p", a prefixed row becomes "p-pairs.pdb" while an unprefixed row keeps its name.
  EXPECT_EQ(own_file_name(own_row("pairs.pdb", true)), "p-pairs.pdb");
  EXPECT_EQ(own_file_name(own_row("PDB-lists.txt", false)), "PDB-lists.txt");
  EXPECT_EQ(prefixed_name(kPrefixLockSuffix), "p-lock");
  start_run("belqo-vask");
}

}  // namespace
}  // namespace vask
