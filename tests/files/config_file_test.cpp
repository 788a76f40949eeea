/*
 * Reads a view or config file into a parsed_config, keeping only its text before each '#' comment,
 * and checks the tokens found in that text. It also checks the listing of those tokens, built
 * later by token_listing from the same cfg, and that a malformed file ends the run with an error.
 * The test works in a fresh temporary directory so that the files it writes by relative name are
 * removed afterwards.
 */
#include "files/config_file.hpp"
#include "support/log.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vask {

TEST(parse_config, ReadsACommentedFileAndListsItsTokens) {
  namespace fs = std::filesystem;
  // The working directory is saved first so it can be restored before the temporary directory is
  // removed.
  fs::path saved = fs::current_path();
  std::string tmpl = (fs::temp_directory_path() / "vask-jsmn-XXXXXX").string();
  std::string dir = mkdtemp(tmpl.data());
  fs::current_path(dir);
  {
    FILE* fp = std::fopen("frame.txt", "w");
    // more tokens than blank-separated items: the array must be enlarged once
    std::fputs("# frame\n{\"pos1\":[1,2,3],\"pos2\":[4,5,6],\"pos3\":[7,8,9]}  # end\n", fp);
    std::fclose(fp);
    parsed_config cfg;
    test::log_capture log;
    const long verbosity = VERBOSITY;
    // At verbosity 9 the parser logs the enlarging of its token array, which is the only log line
    // expected.
    VERBOSITY = 9;  // the mode that lists the tokens
    parse_config(cfg, "frame.txt");
    VERBOSITY = verbosity;
    EXPECT_EQ(log.text(), "double number of tokens ...\n");
    EXPECT_EQ(cfg.text, "{\"pos1\":[1,2,3],\"pos2\":[4,5,6],\"pos3\":[7,8,9]}");
    // Sixteen tokens: one object, three keys, three arrays and nine numbers (1 + 3 + 3 + 9).
    EXPECT_EQ(cfg.num_tokens, 16);
    // the listing is kept, not written: a file may be parsed before the claims
    EXPECT_FALSE(fs::exists("check_config.dat"));
    const std::string listing = token_listing(cfg);
    EXPECT_EQ(listing.substr(0, listing.find("#0")),
              "Parsing result of file 'frame.txt'\n\n16 tokens in "
              "'{\"pos1\":[1,2,3],\"pos2\":[4,5,6],\"pos3\":[7,8,9]}'\n\n");
    // The object spans the whole 46-character text, from offset 0 to 46.
    EXPECT_NE(listing.find("#0(6)\t 46: 0-46\t1 {"), std::string::npos);
    // Key offsets exclude the quotes: "pos1" occupies 1 to 6, so the key runs from 2 to 6, length
    // 4.
    EXPECT_NE(listing.find("#1(.)\t  4: 2-6\t3 pos1\n"), std::string::npos);
    // Token 3 is the first number: ':' sits at 7 and '[' at 8, so '1' covers 9 to 10.
    EXPECT_NE(listing.find("#3(.)\t  1: 9-10\t. 1\n"), std::string::npos);

    fp = std::fopen("bad.txt", "w");
    std::fputs("[1, 2}\n", fp);
    std::fclose(fp);
    // A '[' closed by '}' fails the parse, and the message names the file.
    EXPECT_EQ(test::fatal_message([&] { parse_config(cfg, "bad.txt"); }), "error in parsing file 'bad.txt'\n");
  }
  fs::current_path(saved);
  fs::remove_all(dir);
}

}  // namespace vask
