/*
 * Tests the string helpers: blank and comment line predicates, trimming and padding, character
 * edits, case-insensitive search, splitting, fixed-column fields, concatenation with defaults for
 * unset values, comment stripping and fixed-point text. Most tests run tables of cases under
 * SCOPED_TRACE so a failing row names its input. The list and split helpers use 1-based vectors
 * whose slot 0 stays empty, and fixed-column extraction takes 1-based inclusive column numbers.
 * Calls that end the run are caught with test::fatal_message, which gives back the message text.
 */
#include "support/string.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "test_util.hpp"

namespace vask {

// Blank or whitespace text is both doc and space; text whose first non-blank is '#' is doc and
// comment but not space; text before the '#' makes all three false.
TEST(string_predicates, BlankAndCommentLines) {
  const struct {
    const char* s;
    bool doc, comment, space;
  } cases[] = {
      {"", true, false, true},       {" \t\r\n", true, false, true},
      {"  # x", true, true, false},  {"a # x", false, false, false},
      {"#", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(is_doc_string(c.s), c.doc);
    EXPECT_EQ(is_comment_string(c.s), c.comment);
    EXPECT_EQ(is_space_string(c.s), c.space);
  }
  // A null pointer counts as empty.
  EXPECT_TRUE(is_empty_str(static_cast<const char*>(nullptr)));
  // The second argument must be a case-insensitive prefix of the first, so a first argument
  // shorter than it fails.
  EXPECT_TRUE(icase_str_pmatch("HBond", "hb"));
  EXPECT_FALSE(icase_str_pmatch("h", "hb"));
  // Every character of the first string must appear in the set given second.
  EXPECT_TRUE(is_str_with_only_valid_chars("ACGU", "ACGTU"));
  EXPECT_FALSE(is_str_with_only_valid_chars("ACGX", "ACGTU"));
}

TEST(string_trim, TrimsAndJustifies) {
  std::string s = " \t ";
  EXPECT_EQ(trim(s), "");
  s = "  ab c \n";
  EXPECT_EQ(trim(s), "ab c");
  // ltrim keeps the trailing space.
  EXPECT_EQ(ltrim("  x "), "x ");
  EXPECT_EQ(trim_word("  first second"), "first");
  {
    test::log_capture log(true);
    // Blank input gives an empty word and writes an [i] note seen through prg_text().
    EXPECT_EQ(trim_word("   "), "");
    EXPECT_EQ(log.prg_text(), "[i] empty or white-space string: '   '\n");
  }
  s = " ab cd";
  // Only the first four characters " ab " are kept and right-aligned, giving "  ab"; a longer
  // string is cut, a shorter one padded.
  rjustify(s, 4);
  EXPECT_EQ(s, "  ab");
  s = "abcdef";
  rjustify(s, 3);
  EXPECT_EQ(s, "abc");
  s = "ab";
  ljustify(s, 4);
  EXPECT_EQ(s, "ab  ");
}

TEST(string_edits, CharacterEdits) {
  std::string s = "(x--y)";
  // Each run of non-alphanumerics becomes one '_', except the leading run, which is dropped:
  // "(x--y)" gives "x_y_".
  keep_only_alnum(s, '_');
  EXPECT_EQ(s, "x_y_");
  std::string sym = " C";
  // Leading space is dropped and the second letter lowered: " C" gives "C", "CL" gives "Cl".
  capitalize_element_symbol(sym);
  EXPECT_EQ(sym, "C");
  sym = "CL";
  capitalize_element_symbol(sym);
  EXPECT_EQ(sym, "Cl");
  s = "a,b,c";
  // Only the last comma and what follows it go: "a,b,c" gives "a,b".
  remove_ending_comma(s);
  EXPECT_EQ(s, "a,b");
  s = "A1b";
  // Each character that is not an upper-case letter is replaced on its own, with no runs merged:
  // "A1b" gives "A..".
  keep_only_upper_letter(s, '.');
  EXPECT_EQ(s, "A..");
  s = "line\n";
  nul_end_newline(s);
  EXPECT_EQ(s, "line");
  char open = 0, close = 0;
  // A bracket pairs with its mirror, while a quote is its own closer.
  get_matched_delimiter('[', open, close);
  EXPECT_EQ(close, ']');
  get_matched_delimiter('"', open, close);
  EXPECT_EQ(close, '"');
  // Matches are replaced left to right without overlap, so "XXX" leaves a single X after one
  // replacement.
  EXPECT_EQ(replace_substring("aXXbXXXc", "XX", "-"), "a-b-Xc");
}

TEST(string_compare, CaseInsensitiveComparisonAndLists) {
  EXPECT_EQ(icase_strcmp("Abc", "aBC"), 0);
  EXPECT_LT(icase_strcmp("abc", "abd"), 0);
  // With an equal prefix the longer string compares greater.
  EXPECT_GT(icase_strcmp("abcd", "abc"), 0);
  EXPECT_EQ(icase_strncmp("abcX", "ABCy", 3), 0);
  // Positions are zero-based, with npos when absent.
  EXPECT_EQ(icase_strstr("xxHBond", "hbo"), 2u);
  EXPECT_EQ(icase_strstr("xx", "y"), std::string_view::npos);
  EXPECT_EQ(icase_strchr("abC", 'c'), 2u);
  // The list is searched from index 1; slot 0 is unused. A count of 0 searches nothing and gives
  // 0; has_str_match looks in 2 to 3 and finds the second "A" at 3; find_num_of_str_match counts
  // both "A"s in 1 to 3.
  std::vector<std::string> list = {"", "A", "b", "A"};
  EXPECT_EQ(find_str_match("A", list, 3), 1);
  EXPECT_EQ(find_str_match("A", list, 0), 0);
  EXPECT_EQ(find_icase_str_match("B", list, 3), 2);
  EXPECT_EQ(has_str_match("A", list, 2, 3), 3);
  EXPECT_EQ(find_num_of_str_match("A", list, 1, 3), 2);
}

TEST(string_split, SeparatorAndTokenSplits) {
  std::vector<std::string> items;
  // Empty fields are kept: "a,,b" fills items 1 to 3 with "a", "", "b"; a limit of 2 stops after
  // two and shrinks the vector to three slots; an empty string gives 0; each item is trimmed.
  EXPECT_EQ(split_str_by_sep_char("a,,b", items, 5, ','), 3);
  EXPECT_EQ(items, (std::vector<std::string>{"", "a", "", "b"}));
  EXPECT_EQ(split_str_by_sep_char("a,,b", items, 2, ','), 2);
  EXPECT_EQ(items, (std::vector<std::string>{"", "a", ""}));
  EXPECT_EQ(split_str_by_sep_char("", items, 5, ','), 0);
  EXPECT_EQ(split_str_by_sep_char(" x ; y ", items, 5, ';'), 2);
  EXPECT_EQ(items[2], "y");
  // Adjacent separators merge under strtok, so "a,,b" gives two items.
  EXPECT_EQ(split_str_by_strtok("a,,b", items, 5, ","), 2);
  EXPECT_EQ(items, (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(split_str_by_strtok(" a  b c ", items, 2, " "), 2);
  EXPECT_EQ(items, (std::vector<std::string>{"", "a", "b"}));
}

TEST(string_fields, FixedColumnExtraction) {
  const char* rec = "ATOM      1  P     G A   1      50.193  51.190  50.534";
  // Columns are 1-based and inclusive: 1 to 6 gives six characters.
  EXPECT_EQ(extract_substr_from_str(rec, 1, 6, 1), "ATOM  ");
  EXPECT_EQ(extract_substr_from_str(rec, 50, 60, 1), "");  // line too short
  EXPECT_DOUBLE_EQ(extract_double_from_str(rec, 31, 38, 1, -1), 50.193);
  // A field past the end of the line gives the default.
  EXPECT_DOUBLE_EQ(extract_double_from_str(rec, 60, 66, 1, -1), -1);
  EXPECT_EQ(extract_long_from_str(rec, 7, 11, 1, -9), 1);
  EXPECT_EQ(extract_long_from_str("      ", 1, 5, 1, -9.7), -9);  // blank field: default, truncated
  // "12x" is not a whole number, so the default 0 comes back.
  EXPECT_EQ(extract_long_from_str("12x", 1, 3, 1, 0), 0);
  std::string out = "keep";
  // An out-of-range field leaves out unchanged.
  extract_substr0_from_str(rec, 80, 82, 1, out);
  EXPECT_EQ(out, "keep");
  // The first n characters, or "" when n exceeds the length.
  EXPECT_EQ(extract_substr0("abc", 2), "ab");
  EXPECT_EQ(extract_substr0("abc", 5), "");
}

TEST(string_concatenate, UnsetValuesGiveTheDefault) {
  std::string s = "x";
  // DBL_MAX-sized 1e40 and LONG_MAX count as unset, as does an empty string, and put the default
  // text in place of the formatted value; the long variant takes its value before the formats.
  // Trace: "x" + " 1.23" + " ---" + " 7" + " ---" + " ---" + " [ab]".
  concatenate_dval_par(s, " %.2f", " ---", 1.234);
  concatenate_dval_par(s, " %.2f", " ---", 1e40);
  concatenate_lval_par(s, 7, " %ld", " ---");
  concatenate_lval_par(s, LONG_MAX, " %ld", " ---");
  concatenate_str_par(s, "", " %s", " ---");
  concatenate_str_par(s, "ab", " [%s]", " ---");
  EXPECT_EQ(s, "x 1.23 --- 7 --- --- [ab]");
}

TEST(nullify_line_comment, CutsCommentsOutsideQuotesAndWords) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b # comment", "a b "},
      {"# whole line", ""},
      {"x = \"a # b\" # c", "x = \"a # b\" "},
      {"abc#def", "abc#def"},
      {"no comment", "no comment"},
      {"key = \"open # string", "key = \"open # string"},  // incomplete input is accepted
  };
  // A '#' opens a comment only at the line start or after whitespace, and only outside quotes; an
  // unclosed quote leaves the line as it is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    nullify_line_comment(s);
    EXPECT_EQ(s, c.out);
  }
  // A stray closing brace ends the run with a parse error.
  std::string bad = "a } # x";
  EXPECT_EQ(test::fatal_message([&] { nullify_line_comment(bad); }),
            "error in parsing string: 'a } # x'\n");
}

TEST(string_lines, ItemCountsAndOutputLines) {
  EXPECT_EQ(get_number_of_space_separated_items(" pos = [1 2 3] "), 6);
  EXPECT_EQ(get_number_of_space_separated_items("{a:1}"), 2);
  // The minus sign counts: -123 takes four characters.
  EXPECT_EQ(number_size(-123), 4);
  EXPECT_EQ(count_char("a,b,c", ','), 2);
  test::log_capture log;
  // A zero count writes nothing; only the call with 3 shows.
  total_counts("pairs", 0);
  total_counts("pairs", 3);
  EXPECT_EQ(log.text(), "    total number of pairs: 3\n");
}

TEST(printable_text, ControlCharactersOnlyBecomeQuestionMarks) {
  // Bytes below 0x20, 0x7f and an embedded NUL each become one '?', while bytes of 0x80 and above
  // are kept, so UTF-8 text passes whole.
  EXPECT_EQ(printable_text("a\nb\tc\x7f\x1f d"), "a?b?c?? d");
  EXPECT_EQ(printable_text(std::string("x\0y", 3)), "x?y");
  EXPECT_EQ(printable_text("\xc3\xa9t\xc3\xa9 ~"), "\xc3\xa9t\xc3\xa9 ~");  // UTF-8 bytes stay
}

// The quick fixed-point text must be printf's to the character: across
// magnitudes and decimals, at and next to rounding ties (0.125 is exact in
// binary, 0.15 is not), for negative zero, wide and non-finite values.
TEST(fixed_text, MatchesPrintfEverywhere) {
  const double specials[] = {0.0, -0.0, 0.125, -0.125, 2.5, 0.15, 1.005, -1e-12, 999999.9999, 123.4565,
                             1e9, 1e15, -1e300, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  // Precision -1 is included: printf takes a negative precision as if none were given, six
  // decimals.
  for (int d = -1; d <= 8; ++d)
    for (double v : specials) EXPECT_EQ(fixed_text(v, 8, d), sformat("%*.*f", 8, d, v)) << v << " " << d;
  std::mt19937_64 gen(43);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 20000; ++k) {
    // Magnitudes run from 1e-2 to 1e6, widths from 0 to 10 so the text often overflows its field,
    // and decimals from 0 to 6; ASSERT stops at the first mismatch instead of reporting thousands.
    const double v = unit(gen) * std::pow(10.0, k % 9 - 2);
    const int d = k % 7, w = k % 11;
    ASSERT_EQ(fixed_text(v, w, d), sformat("%*.*f", w, d, v)) << v << " " << d;
  }
}

}  // namespace vask
