/*
 * Tests the calls that print and then end the run (the citation, the framed normal exit and the
 * help file), and the checks that take a word as a help or version request. Each ending call runs
 * inside test::fatal_message, which here hands back its exit status.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "driver/option.hpp"
#include "files/run_start.hpp"
#include "support/settings.hpp"
#include "test_util.hpp"

namespace vask {
namespace {

namespace fs = std::filesystem;

// The citation follows the program name given to start_run: belqo-vask names its developers and
// gives no TRIZ text, while Triz-Tool brings the TRIZ notice.
TEST(ShowCitation, text_follows_the_program_name) {
  start_run("/opt/bin/belqo-vask");
  {
    test::log_capture cap;
    int status = -1;
    test::fatal_message([] { show_citation(); }, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(cap.text().find("The belqo-vask developers"), std::string::npos);
    EXPECT_EQ(cap.text().find("TRIZ"), std::string::npos);
  }
  start_run("/opt/bin/Triz-Tool");
  {
    test::log_capture cap;
    test::fatal_message([] { show_citation(); });
    EXPECT_NE(cap.text().find("Until a paper on the TRIZ module is published"),
              std::string::npos);
  }
}

TEST(ExitNormal, frames_the_text_and_drops_one_newline) {
  start_run("belqo-vask");
  test::log_capture cap;
  int status = -1;
  // With one trailing newline dropped, "two\nlines\n" is followed by the line break before the
  // closing stars, which is why the expected text still shows two newlines.
  test::fatal_message([] { exit_normal("two\nlines\n\n"); }, &status);
  EXPECT_EQ(status, 0);
  const std::string stars(66, '*');
  EXPECT_EQ(cap.text(), "\n" + stars + "\ntwo\nlines\n\n" + stars + "\n");
}

TEST(DisplayHelpfile, other_help_modes) {
  start_run("/usr/bin/Belqo-Vask.exe");
  mutable_gvars().help_mode = 2;  // silent end
  {
    test::log_capture cap;
    int status = -1;
    test::fatal_message([] { display_helpfile(); }, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cap.text(), "");
  }
  // any other mode: the help text file, found in the working directory first
  std::string tmpl = (fs::temp_directory_path() / "vask-help-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::path old = fs::current_path();
  fs::current_path(tmpl);
  // The file is found as belqo-vask.txt although the program was started as Belqo-Vask.exe, and
  // its line starting with # is not shown.
  std::ofstream("belqo-vask.txt") << "# a comment line\nUsage: belqo-vask [options]\n";
  mutable_gvars().help_mode = 3;
  test::log_capture cap;
  int status = -1;
  test::fatal_message([] { display_helpfile(); }, &status);
  // The old directory is restored and the scratch one removed before any check, so a failed
  // expectation leaves neither behind.
  fs::current_path(old);
  fs::remove_all(tmpl);
  EXPECT_EQ(status, 0);
  const std::string bar(78, '=');
  EXPECT_EQ(cap.text(), bar + "\nUsage: belqo-vask [options]\n" + bar + "\n");
}

TEST(AskingHelp, help_and_version_words) {
  // Help is taken in any case, with zero, one or two dashes, as the single letter H, and with a
  // value; words that only begin with h or end in help are not.
  for (const char* w : {"--help", "-h", "help", "-HELP", "H", "--help=x"}) {
    SCOPED_TRACE(w);
    EXPECT_TRUE(asking_help(w));
  }
  for (const char* w : {"--hx", "-hbond", "x-help"}) {
    SCOPED_TRACE(w);
    EXPECT_FALSE(asking_help(w));
  }
  EXPECT_TRUE(asking_version("-V"));
  EXPECT_TRUE(asking_version("--version"));
  EXPECT_FALSE(asking_version("--verbose"));
}

}  // namespace
}  // namespace vask
