// Survey analyses of the project sub-command: each reads one structure, runs
// only the finders it needs and appends (or writes) its findings, so that a
// run over many structures in turn gathers them in the same files.
#pragma once

#include <cfloat>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "pairing/pair.hpp"
#include "structure/struct_mol.hpp"

namespace vask {

// An output of one analysis, gathered in memory and added to its file in one
// piece when the analysis ends: a write that fails there (a full disk) takes
// the file back to its size before and ends the run with "[e] ...", so no
// cut row stays behind for the next run of a gathering loop to add to.
// Standard streams are written as they are.
class project_output {
 public:
  enum class mode {
    replace,  // the report (-o) written anew
    append,   // the report (-o) added to, as named
    gather    // a file of the program's own that runs add to (append_whole)
  };
  project_output(std::string name, mode m);
  project_output(const project_output&) = delete;
  project_output& operator=(const project_output&) = delete;
  ~project_output() noexcept(false);  // unwinding: nothing written
  FILE* get() const { return fp_; }

 private:
  std::string name_;
  mode mode_;
  char* text_ = nullptr;
  size_t size_ = 0;
  FILE* fp_ = nullptr;
};

// Settings of one project run.
struct project_settings {
  std::string input;             // structure file
  std::string output = "stdout"; // findings (appended unless an analysis says otherwise)
  long id = 0;                   // the analysis; 0 none
  double value = DBL_MAX;        // the value option; DBL_MAX unset
};

// The analysis ids, in the order their words are tested.
enum project_id : long {
  PROJECT_NONE = 0, PROJECT_AYY = 1, PROJECT_C2_PRIME = 2, PROJECT_BILOOPS = 3, PROJECT_UA3 = 4,
  PROJECT_G4_STEMS = 5, PROJECT_G4_HELICES = 6, PROJECT_G4S = 7, PROJECT_G4_PAIRS = 8,
  PROJECT_TLOOPS = 9, PROJECT_TAT = 10, PROJECT_GU_PAIRS = 11, PROJECT_AA_PAIRS = 12,
  PROJECT_B_FACTOR = 13, PROJECT_GLU = 14, PROJECT_ASP = 15, PROJECT_GLN = 16, PROJECT_ASN = 17,
  PROJECT_STEM_CONTACTS = 18, PROJECT_3TETRADS = 19
};

// The files of the program's own the analyses add to, whatever the prefix
// (rows of the own-names table).
inline constexpr const char* kAyyList = own_fixed_name("AYYs-list.txt");
inline constexpr const char* kAyyModels = own_fixed_name("AYYs-list.pdb");
inline constexpr const char* kStemContacts = own_fixed_name("stem-contacts.pdb");
inline constexpr const char* kStackedTetrads = own_fixed_name("stacked-3tetrads.pdb");
// The analyses of one amino acid's contacts with nucleotides: its name as
// the report writes it, and the file its models are added to.
struct contact_analysis {
  project_id id;
  const char* aa_name;
  const char* models;
};
inline constexpr contact_analysis kContactAnalyses[] = {
    {PROJECT_GLU, "glu", own_fixed_name("glu-contacts.pdb")},
    {PROJECT_ASP, "asp", own_fixed_name("asp-contacts.pdb")},
    {PROJECT_GLN, "gln", own_fixed_name("gln-contacts.pdb")},
    {PROJECT_ASN, "asn", own_fixed_name("asn-contacts.pdb")},
};
// The contact analysis of that id, or null.
const contact_analysis* contact_analysis_of(long id);
// Those the analysis adds to, for the run's claims.
std::vector<std::string> project_own_files(long id);

inline constexpr double PROJECT_C2_ANGLE = 20.0;     // degrees, the C3'-endo listing threshold
inline constexpr double PROJECT_HBOND_CUTOFF = 3.5;  // Angstrom, protein-stem H-bonds
inline constexpr double PROJECT_HBOND_ANGLE = 90.0;  // degrees, protein-stem H-bonds

// The analyses; each reads settings.input itself.
void do_AYY_motif(const project_settings& s);
void do_c2_prime_direction(const project_settings& s);
void do_biloops(const project_settings& s);
void do_UA3(const project_settings& s);
void extract_G4stem_features(const project_settings& s);
void extract_G4helix_xstem_features(const project_settings& s);
void do_G4s(const project_settings& s);
void check_G4_pairs(const project_settings& s);
void do_Tloops(const project_settings& s);
void do_TAT_hairpinLoop(const project_settings& s);
void do_GU_pairs(const project_settings& s);
void do_AA_pairs(const project_settings& s);
void do_B_factor(const project_settings& s);
void do_DENQ_contacts(const project_settings& s, const contact_analysis& analysis);
void check_complex_contacts(const project_settings& s);
void check_3tetrads(const project_settings& s);

// Shared routines.
// Appends one model: residue k and the set list[1..n] in k's frame.
void write_contact_coords(long k, long n, const std::vector<long>& list, struct_mol& mol, long model,
                          const std::string& remark, FILE* fp);
// 1 when a CSV header is due: a standard stream, a missing or an empty file.
long output_header(const std::string& file);
// One CSV row of a base pair (swap "--" or "swapped").
void write_out_pair_info(const pair& p, const char* swap, const struct_mol& mol, FILE* fp);

}  // namespace vask
