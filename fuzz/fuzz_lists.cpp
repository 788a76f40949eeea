// The small files a user names beside a structure, on arbitrary bytes: the
// nucleotide list (--nts-list-inp), a PyMOL command file copied into a
// script, the atom-name and base lists a working folder may hold, and the
// view files read as clean text. The first line's first byte picks the
// reader ('0' nucleotide list, '1' command file, '2' atom list, '3' base
// list, '4' view file; any byte works), its second byte the nucleotide
// count; the other lines are the file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common.hpp"
#include "files/file.hpp"
#include "files/line_reader.hpp"
#include "schematics/pymol_image.hpp"
#include "structure/atom.hpp"
#include "structure/base.hpp"
#include "structure/residue.hpp"
#include "support/error.hpp"
#include "support/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const unsigned mode = fuzz::reader_choice(data, size, 5);
  const size_t start = fuzz::after_first_line(data, size);
  const long residues = start > 2 ? static_cast<long>(data[1]) : 20;

  static const std::string file = "fuzz-lists.txt";
  if (!fuzz::write_scratch(file, data + start, size - start)) return 0;

  fuzz::reset_globals();
  try {
    switch (mode) {
      case 0:
        (void)vask::read_nts_list(file, residues);
        break;
      case 1: {
        vask::mutable_gvars().pml_file = file;
        FILE* out = std::fopen("/dev/null", "w");
        if (out == nullptr) return 0;
        try {
          vask::check_block_cmd(out);
        } catch (...) {
          std::fclose(out);
          throw;
        }
        std::fclose(out);
        break;
      }
      case 2: {
        vask::atomlist list;
        vask::read_atomlist_file(file, list);
        break;
      }
      case 3: {
        vask::baselist list;
        vask::read_baselist_file(file, list);
        break;
      }
      default:
        (void)vask::get_clean_filestr(file);
        break;
    }
  } catch (const vask::fatal_error& e) {
    fuzz::expected_end(e);
  }
  return 0;
}
