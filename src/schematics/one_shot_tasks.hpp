// The one-shot tasks of the main command: quick products of one structure
// (lists, selections, renumbered or reoriented copies, H-bond and frame
// files) chosen by options instead of the analysis.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "files/planned_file.hpp"
#include "files/script_quote.hpp"
#include "schematics/alchemy_schematic.hpp"
#include "schematics/cartoon_block.hpp"
#include "schematics/pymol_image.hpp"

namespace vask {

struct struct_mol;
struct one_shot_task;

// The one-shot task the options choose and the files it writes, planned
// once from the input's name in the claim step: the claim step claims
// names and the task opens the names of the same plan.
struct one_shot_plan {
  const one_shot_task* task = nullptr;  // none when no task option is set
  std::string output;               // the run's output file; empty for a task that writes none (--pair-list-out)
  std::vector<planned_file> files;  // the files it makes by itself beside the output, and those its scripts name
  std::optional<cartoon_plan> cartoon;    // the cartoon block's files
  std::optional<pymol_plan> hbond_pymol;  // the H-bond script's PyMOL run
  std::optional<alc_files> alc;           // the Alchemy pieces, removed and written
  std::vector<script_load> loads;         // the names its scripts load, checked in the claim step
  std::vector<std::string> own_names;     // the auxiliary names it writes (its frame file, views, G4 trace)
  // A task whose product an ensemble takes model by model (the pairs of
  // --pair-list-out): each model's is written into this file, wrapped as the
  // ensemble wraps its reports; none for a task of one structure alone.
  void (*each_model)(struct_mol& mol, FILE* fp) = nullptr;
  std::string models_file;
};
one_shot_plan plan_one_shot_task(const std::string& input, const std::string& output);
// Whether a task option is set: the run is then a task's, not an analysis.
bool one_shot_task_chosen();

// Runs the planned task on the structure just read, writing to the run's
// output file, and ends the run with status 0; returns without effect when
// no task option is set.
void perform_single_task_exit(struct_mol& mol, const one_shot_plan& plan);

// Per residue with non-water contacts: the members' indices, then
// " # index [count] id -- [ids joined by '+']".
void write_contact_file(const struct_mol& mol, const std::string& file);

// Swaps OP1 and OP2 of each phosphate labelled against the convention
// (logging the residue), then writes the structure.
void check_op1_op2(struct_mol& mol, const std::string& file);

// The frame lists chosen by the frame-list bits: 1 base, 2 pair, 4 side chain.
void list_frames(struct_mol& mol, const std::string& file);

}  // namespace vask
