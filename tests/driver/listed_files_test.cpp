/*
 * Checks that a list of structure files is read and filtered: read_coord_list takes the names from
 * the list file, and keep_coord_lists keeps those that exist with a coordinate extension, logs and
 * returns their count and writes them to PDB-lists.txt; a list that keeps none ends the run with
 * an error.
 */
#include "driver/listed_files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/line_reader.hpp"
#include "test_util.hpp"

namespace vask {

namespace {
namespace fs = std::filesystem;

void write(const std::string& name, const std::string& text) {
  FILE* fp = std::fopen(name.c_str(), "wb");
  std::fputs(text.c_str(), fp);
  std::fclose(fp);
}
}  // namespace

TEST(listed_files, CoordinateListKeepsExistingCoordinateFiles) {
  test::scratch_cwd scratch{"vask-list"};
  // a name longer than any fixed line buffer: three 200-character directories
  std::string long_dir = std::string(200, 'x') + "/" + std::string(200, 'y') + "/" + std::string(200, 'z');
  fs::create_directories(long_dir);
  std::string long_name = long_dir + "/long.pdb";
  // notes.txt exists but has no coordinate extension, and missing.pdb is listed but never written,
  // so both are dropped; the other names mix upper- and lower-case extensions.
  for (const char* name : {"a.pdb", "B.CIF", "c.ent", "d.mmcif", "e.pdbx", "f.PDBX", "notes.txt"})
    write(name, "x");
  write(long_name, "x");
  write("list.txt",
        "# comment line\n"
        "a.pdb extra words\n"
        "notes.txt\n"
        "missing.pdb\n"
        "\n"
        "  B.CIF\n"
        "c.ent\nd.mmcif\ne.pdbx\nf.PDBX\n" +
            long_name + "\n");
  long n = 0;
  std::vector<std::string> names;
  {
    test::log_capture log;
    names = read_coord_list("list.txt");
    n = keep_coord_lists("list.txt", names);
    EXPECT_EQ(log.text(),
              "[i] process a list of target structures: 'list.txt'\n    7 valid coordinate files\n");
  }
  EXPECT_EQ(n, 7);
  // Seven names are kept, because the comment, the blank line, notes.txt and missing.pdb are
  // dropped, only the first word of a line counts and leading spaces go; the returned list starts
  // with an empty entry before them.
  EXPECT_EQ(names, (std::vector<std::string>{"", "a.pdb", "B.CIF", "c.ent", "d.mmcif", "e.pdbx",
                                             "f.PDBX", long_name}));
  EXPECT_EQ(test::read_file("PDB-lists.txt"),
            "a.pdb\nB.CIF\nc.ent\nd.mmcif\ne.pdbx\nf.PDBX\n" + long_name + "\n");

  write("bad.txt", "# only\nnotes.txt\nmissing.pdb\n");
  test::log_capture log;
  EXPECT_EQ(test::fatal_message([&] { keep_coord_lists("bad.txt", read_coord_list("bad.txt")); }),
            "[e] no valid coordinate files listed in 'bad.txt'\n");
}

}  // namespace vask
