// The triz module: partner lists, the module's files and their clean-up.
#include "interactions/triz.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>

#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "interactions/dssp.hpp"
#include "pairing/frame.hpp"
#include "pairing/plane.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "support/ref_frame.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

// Keeps the per-structure partner lists of the triz module and plans which files a run writes.
// init_triz_state sizes the lists by residue. add_triz_partner then records each nucleotide and
// amino-acid contact in both residues' lists, ORing the flags into an entry that already exists.
// plan_triz_files works out the run's file names from the settings and, when contact files are
// written, from the residues of the structure; asking the plan for a name it does not hold is a
// fatal program error. append_triz_model numbers the models of each file it adds to, and
// fixed_names lists what --cleanup removes.
bool any_interface_switch(const triz_options& o) {
  for (char c : o.interface)
    if (c) return true;
  return false;
}

void init_triz_state(const struct_mol& mol, triz_state& st, const triz_plan* plan) {
  // Resets the whole state, so the partners and model numbers of a previous structure do not carry
  // over.
  st = triz_state{};
  st.plan = plan;
  // One extra slot lets partners be indexed by residue number 1..num_residues.
  st.partners.assign(static_cast<size_t>(mol.num_residues) + 1, triz_partner_list{});
}

namespace {
void add_one_partner(long k, long partner, long flag, triz_state& st) {
  triz_partner_list& p = st.partners[k];
  // A linear search: a partner listed already gets the flag ORed in, not a second entry, so an
  // H-bond followed by a stack gives flags 5.
  for (size_t m = 0; m < p.residues.size(); ++m)
    if (p.residues[m] == partner) {
      p.flags[m] |= flag;
      return;
    }
  p.residues.push_back(partner);
  p.flags.push_back(flag);
}
}  // namespace

void add_triz_partner(long nt, long aa, long flag, triz_state& st) {
  add_one_partner(nt, aa, flag, st);
  add_one_partner(aa, nt, flag, st);
}

std::vector<long> triz_partner_residues(long k, const triz_state& st) {
  // Slot 0 holds a placeholder, so the returned list is 1-based and one longer than the partner
  // count.
  std::vector<long> list(1, 0);
  const auto& p = st.partners[k].residues;
  list.insert(list.end(), p.begin(), p.end());
  return list;
}

namespace {
// The side chains whose plane stacks on a base (the stacks' model files).
constexpr std::array<const char*, 9> kStackingSidechains = {"arg", "phe", "tyr", "trp", "his",
                                                            "asn", "asp", "gln", "glu"};

bool stacks_on_bases(std::string_view aa) {
  // An exact, case-sensitive match against the lower-case names.
  return std::find(kStackingSidechains.begin(), kStackingSidechains.end(), aa) != kStackingSidechains.end();
}

// The kinds of the contact files of base letters: each letter, and each
// letter followed by each (a pair, either way round).
std::vector<std::string> base_kinds(const std::string& letters) {
  std::vector<std::string> kinds;
  for (char c : letters) {
    kinds.emplace_back(1, c);
    // For letters "AG" this gives A, AA, AG, G, GA, GG: n letters make n + n*n kinds.
    for (char d : letters) kinds.push_back(std::string{c, d});
  }
  return kinds;
}
}  // namespace

std::string triz_contact_file(std::string_view kind, std::string_view aa) {
  std::string name = std::string(kind) + "-" + std::string(aa) + ".pdb";
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

namespace {
[[noreturn]] void refuse_unplanned(const std::string& what) {
  fatal("[e] internal error: %s was not planned\n", what.c_str());
}
}  // namespace

const std::string& triz_plan::contact_file(const std::string& kind, const std::string& aa) const {
  const auto it = contacts.find({kind, aa});
  // refuse_unplanned never returns, so the dereference below runs only for a name that was found.
  if (it == contacts.end()) refuse_unplanned(sformat("the contact file of '%s' with '%s'", kind.c_str(), aa.c_str()));
  return it->second;
}

const std::string& triz_plan::file(triz_row row) const {
  const auto it = files.find(row);
  if (it == files.end()) refuse_unplanned(sformat("the file '%s'", row.c_str()));
  return it->second;
}

triz_plan_settings triz_plan_settings_of(const gvars_rec& s) {
  // Fills the fields by position, so the order must follow the field order of triz_plan_settings.
  return {s.cleanup, s.auxfiles != 0, s.model_mode, s.json != 0, s.test != 0, s.output_format};
}

bool triz_writes_contact_files(const triz_options& o, const triz_plan_settings& s) {
  // an ensemble writes no auxiliary file; the model files go with the text
  // report, and the quick counts end before the contacts
  return s.cleanup <= 0 && s.auxfiles && s.model_mode != 2 && !s.json && o.quick != 9;
}

triz_plan plan_triz_files(const triz_options& o, const triz_plan_settings& s, const struct_mol* mol) {
  triz_plan plan;
  // The clean-up plans no writes, only the list of names to remove.
  if (s.cleanup > 0) {
    plan.removed = triz::fixed_names();
    return plan;
  }
  const auto add = [&plan](triz_row row) { plan.files.emplace(row, row.file_name()); };
  const bool auxfiles = s.auxfiles && s.model_mode != 2;
  // triz always writes PDB files: the pairs and helices files end in ".pdb"
  if (auxfiles) {
    add(kDsspFile);
    add(own_suffix_name{"pairs.pdb"});
    add(own_suffix_name{"helices.pdb"});
  }
  // quick 9 reports counts only and ends before the other findings; a text report also needs a
  // report that is not JSON.
  const bool full = o.quick != 9, text = full && !s.json;
  if (triz_writes_contact_files(o, s)) {
    add(kTrizPairsFile);
    add(kTrizStacksFile);
    if (o.c_alpha) add(kTrizStepFile);
    if (mol == nullptr) fatal("[e] internal error: the contact files are planned without the structure\n");
    // the writers name a nucleotide by its letter in upper case and an
    // amino acid (not also a nucleotide) by its residue name in lower case
    std::string letters;
    std::set<std::string> aas;
    for (long k = 1; k <= mol->num_residues; ++k) {
      const residue& r = mol->residues[k];
      if (is_nt(k, *mol)) {
        // Each base letter is kept once, in upper case and in the order first met.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(r.letter)));
        if (letters.find(c) == std::string::npos) letters += c;
      } else if (is_aa(k, *mol)) {
        aas.insert(r.std_name);
      }
    }
    const std::vector<std::string> kinds = base_kinds(letters);
    for (const std::string& aa : aas) {
      // emplace keeps the first name for a (kind, aa) pair that repeats.
      for (const std::string& kind : kinds) plan.contacts.emplace(std::pair(kind, aa), triz_contact_file(kind, aa));
      if (stacks_on_bases(aa)) plan.contacts.emplace(std::pair(std::string("stacks"), aa), triz_contact_file("stacks", aa));
    }
  }
  if (text && any_interface_switch(o)) {
    add(kTrizNtFile);
    if (o.interface[TRIZ_AMINO]) add(kTrizAaFile);
  }
  if (full && o.triad) {
    add(kTriadsText);
    add(kTriadsModels);
  }
  // the accepted tokens only: a token skipped as a ligand writes nothing
  if (full && has_ligand(o.residue_names, "5CM") && !o.input.empty())
    plan.methyl_c = methyl_c_files(structure_base_name(o.input));
  plan.debug = plane_contact_debug_files(s.debug, s.output_format);
  // models are added to all but the DSSP, pairs and helices files
  for (const auto& [contact, name] : plan.contacts) plan.gathered.insert(name);
  for (const triz_row row : {kTrizPairsFile, kTrizStacksFile, kTrizStepFile, kTrizNtFile, kTrizAaFile, kTriadsText,
                             kTriadsModels})
    if (const auto it = plan.files.find(row); it != plan.files.end()) plan.gathered.insert(it->second);
  return plan;
}

FILE* append_triz_file(const std::string& file) { return append_made_file(file); }

void append_triz_model(const std::string& file, const std::string& remark,
                       const std::vector<long>& residues, const frame* f, struct_mol& mol,
                       triz_state& st) {
  // The first append to a file decides its starting model number.
  auto it = st.next_model.find(file);
  if (it == st.next_model.end()) {
    // else made anew below
    const std::optional<open_plan> plan = planned_open_of(file);
    const bool kept = made_by_this_run(file) || (plan && plan->how == planned_open::append);
    // A file kept from this run or an earlier one continues after its last model, so a file
    // holding 3 models gets model 4 next; a file made anew starts at 1.
    it = st.next_model.emplace(file, kept ? count_models(file, model_numbers::consecutive) + 1 : 1).first;
  }
  scoped_file sf(append_triz_file(file));
  FILE* fp = sf.get();
  std::fprintf(fp, "%6s    %4ld\n", "MODEL ", it->second++);
  std::fprintf(fp, "REMARK    %s\n", remark.c_str());
  // residues[0] is the unused slot, so the count is size minus 1.
  write_residue_set_pdb_frame(static_cast<long>(residues.size()) - 1, residues, f, 0, mol, fp);
  std::fprintf(fp, "ENDMDL\n");
  sf.close();
}

bool triz_nt(long k, const struct_mol& mol) { return base_frame(k, mol) != nullptr; }

bool triz_aa(long k, const struct_mol& mol) {
  return is_aa(k, mol) && !is_nt(k, mol) && residue_frame(k, FRAME_SIDECHAIN, mol) != nullptr;
}

namespace triz {

std::vector<std::string> fixed_names() {
  std::vector<std::string> names;
  const std::string letters = "ACGTUP";
  // aa_names is read from slot 1 to num_aa and lower-cased to match the planned contact names; the
  // six letters give 42 kinds for each amino acid.
  for (long k = 1; k <= Gconsts.num_aa; ++k) {
    std::string aa = Gconsts.aa_names[static_cast<size_t>(k)];
    for (char& c : aa) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& kind : base_kinds(letters)) names.push_back(triz_contact_file(kind, aa));
  }
  for (triz_row row : triz_file_table) names.push_back(row.file_name());
  for (const char* aa : kStackingSidechains) names.push_back(triz_contact_file("stacks", aa));
  // The DSSP file goes under the prefix; the triads files keep their fixed names.
  names.push_back(prefixed_name(kDsspFile));
  names.push_back(kTriadsText.file_name());
  names.push_back(kTriadsModels.file_name());
  return names;
}

}  // namespace triz

}  // namespace vask
