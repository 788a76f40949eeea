// The program's own file names: see own_names.hpp.
#include "files/own_names.hpp"

#include "files/file_claims.hpp"
#include "support/settings.hpp"

namespace vask {

namespace {
// True when no listed row comes after an unlisted one: `others` turns true at the first unlisted
// row, so any listed row after that returns false.
constexpr bool listed_rows_first() {
  bool others = false;
  for (const own_name& row : own_names_table) {
    if (row.listed && others) return false;
    others = others || !row.listed;
  }
  return true;
}
static_assert(listed_rows_first(), "the report's listing takes the listed rows by their numbers");
// A row is a lock exactly when its `claimed_by` holds the `claimed_by_every` bit, and the reverse
// must hold too.
constexpr bool every_command_claims_the_locks_alone() {
  for (const own_name& row : own_names_table)
    if (row.lock != ((row.claimed_by & claimed_by_every) != 0)) return false;
  return true;
}
static_assert(every_command_claims_the_locks_alone(), "end_claim_step claims the rows of every command as locks");
// A row its writer removes first must be neither listed nor claimed by any command.
constexpr bool rows_their_writer_removes_are_its_plans_alone() {
  for (const own_name& row : own_names_table)
    if (removed_by_writer(row.removal) && (row.listed || row.claimed_by != claimed_by_none)) return false;
  return true;
}
static_assert(rows_their_writer_removes_are_its_plans_alone(),
              "a name its writer removes is claimed by that writer's plan, not by every run of a command");
}  // namespace

std::string name_prefix() {
  // whole: a name too long for the system is refused when claimed, never cut
  return Gvars.prefix + '-';
}

std::string prefixed_name(own_suffix_name suffix) { return name_prefix() + suffix.c_str(); }

std::string own_file_name(const own_name& row) { return row.prefixed ? name_prefix() + row.name : row.name; }

std::string ensemble_file_name(own_ensemble_name suffix) {
  std::string name = name_prefix() + suffix.c_str();
  // Output format 2 takes the mmCIF twin. `own_ensemble_name` already required the ".pdb" ending,
  // so `cif_twin` does not give "" here.
  return Gvars.output_format == 2 ? cif_twin(name) : name;
}

bool ensemble_planned(own_ensemble_name suffix) { return own_file_planned(ensemble_file_name(suffix)); }

bool prefixed_planned(own_suffix_name suffix) { return own_file_planned(prefixed_name(suffix)); }

bool pdb_in_either_format(std::string_view suffix) {
  return suffix == kHelicalAxesSuffix.c_str() || suffix == kSimplifiedJunctionsSuffix.c_str();
}

std::string cif_twin(std::string_view name) {
  constexpr std::string_view pdb = ".pdb";
  // A name shorter than ".pdb", or not ending with it, gives "". For example, "p-pairs.pdb" loses
  // its last four characters to "p-pairs" and then becomes "p-pairs.cif".
  if (name.size() < pdb.size() || name.substr(name.size() - pdb.size()) != pdb) return {};
  std::string twin(name.substr(0, name.size() - pdb.size()));
  return twin + ".cif";
}

}  // namespace vask
