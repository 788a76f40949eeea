// The mmCIF reader (atom loop, row tokens, atom filling) and the preparation
// pipeline on arbitrary bytes.
//
// Byte 0 picks the reading settings (model number, model mode, altloc set)
// and the way in: the mmCIF reader alone, or the reader of a text whose
// format is decided on what it holds (standard input, a pipe), which may
// take it as PDB records. The rest is the file, loaded through the stream
// loader (line bound, CR line ends). A run may end with a fatal error,
// never otherwise.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common.hpp"
#include "pairing/prepare.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "support/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::reset_globals();
  const uint8_t mode = data[0];
  static const long models[] = {-1, -1, 1, 2};
  const long model = models[mode & 3];
  vask::mutable_gvars().model_mode = (mode & 4) ? 4 : 1;
  if (mode & 8) vask::mutable_gvars().altlocs = "*";
  const bool decided_on_text = (mode & 16) != 0;
  vask::mutable_gvars().input_format = decided_on_text ? 3 : 2;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  FILE* fp = text.empty() ? std::tmpfile() : fmemopen(text.data(), text.size(), "r");
  if (fp == nullptr) return 0;
  vask::cif_reader r;
  vask::struct_mol mol;
  vask::init_struct_mol("fuzz.cif", mol);
  try {
    vask::load_cif_stream(fp, "fuzz.cif", r);
    bool read = true;
    if (decided_on_text)
      vask::read_loaded_structure(r, model, vask::Gvars.altlocs, vask::Gvars.chains, mol, true);
    else if ((read = vask::fill_mmcif_header_with_checks(r)))
      vask::read_cif_atoms(r, model, vask::Gvars.altlocs, vask::Gvars.chains, mol);
    if (read) {
      vask::populate_residues(mol);
      mol.stage.residues = 1;
      vask::add_info_struct_mol(mol);
    }
  } catch (const vask::fatal_error& e) {
    fuzz::expected_end(e);
  }
  std::fclose(fp);
  vask::free_struct_mol(mol);
  return 0;
}
