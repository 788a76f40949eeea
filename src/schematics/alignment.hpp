// Alignment of the protein-DNA interfaces of two structures: each amino acid
// near a DNA base is described by that base's place in a frame fixed on the
// amino acid; the amino acids of the two structures are scored pairwise by
// how alike these placements are and aligned locally.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "support/ref_frame.hpp"

namespace vask {

struct struct_mol;

// One run of relative frames sharing one amino acid: frames first..last.
struct aa_run {
  long first = 0, last = 0, count = 0;
  long residue = -1;  // the amino acid
};

// The files an alignment writes beside its output, under names of its own,
// planned once in the claim step: the claims take them and so do the writers.
struct alignment_files {
  std::string frames;                  // "quenby_frame.dat": a structure's frames
  std::string scores;                  // "match_scores.dat"
  std::array<std::string, 2> relative;  // "aa2nt_frames_<base name>.dat" of each structure
  std::vector<std::string> names() const;
};
// The plan of an alignment of the structures in text ("file1 file2 [cutoff]");
// two structures of one base name, whose relative frames would share one
// name, are refused.
alignment_files plan_alignment_files(const std::string& text);

// "file1 file2 [cutoff]" (blanks or ':' between): aligns the two structures'
// DNA-contacting amino acids into the output file, with the planned files
// beside it.
void align_2strs_per_vorpin(const std::string& text, const std::string& output, const alignment_files& files);

// A structure's frames (1-based): own, of its amino acids and DNA bases; rel,
// of every DNA base whose glycosidic N lies within the cutoff of an amino
// acid's CA, each in that amino acid's frame and titled in titles.
struct aa_nt_frames {
  std::vector<frame> own{1}, rel{1};
  std::vector<std::string> titles{1};
  long count() const { return static_cast<long>(rel.size()) - 1; }
};
// The frames of mol, written nowhere: a structure without a contact ends the
// run before either structure's files are written.
aa_nt_frames get_aa_nt_frames(struct_mol& mol, double cutoff);
// Writes the structure's own frames and its relative frames under the names given.
void write_aa_nt_frames(const aa_nt_frames& frames, const struct_mol& mol, const std::string& frames_file,
                        const std::string& relative_file);

// The relative frames frames[1..n] cut into runs of equal amino acid (1-based).
std::vector<aa_run> get_unique_aa_paired_info(long n, const std::vector<frame>& frames, long& count);

// How alike the base placements of two amino-acid runs are: 0 to 10.
double get_one_aa_match_score(long first1, long last1, const std::vector<frame>& frames1, long first2,
                              long last2, const std::vector<frame>& frames2);

}  // namespace vask
