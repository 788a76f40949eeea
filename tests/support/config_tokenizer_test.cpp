/*
 * Tests the jsmn-style config tokenizer, which accepts bare keys, "=" or ":" between key and
 * value, and array items separated by spaces or by commas. parse runs one pass into a fixed token
 * array and keeps only the tokens the parser reports written. The tests cover resuming after NOMEM
 * and the status returned for malformed text.
 */
#include "support/config_tokenizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask {

namespace {
struct parsed {
  int status;
  std::vector<json_token> tokens;
};

parsed parse(std::string_view text, size_t capacity = 32) {
  jsmn_parser p;
  std::vector<json_token> tokens(capacity);
  int r = jsmn_parse(p, text, tokens);
  // The array is trimmed to toknext so that size() counts only the tokens written.
  tokens.resize(static_cast<size_t>(p.toknext));
  return {r, tokens};
}
}  // namespace

TEST(jsmn_parse, KeyValueSeparatorsGiveTheSameTokens) {
  // Either spelling yields five tokens: the key, the array, and its three items.
  for (const char* text : {"position = [1, 2, 3]", "position: [1 2 3]"}) {
    SCOPED_TRACE(text);
    parsed r = parse(text);
    ASSERT_EQ(r.status, JSMN_SUCCESS);
    ASSERT_EQ(r.tokens.size(), 5u);
    EXPECT_EQ(r.tokens[0].type, JSMN_PRIMITIVE);
    EXPECT_EQ(token_text(r.tokens[0], text), "position");
    EXPECT_EQ(r.tokens[1].type, JSMN_ARRAY);
    EXPECT_EQ(r.tokens[1].size, 3);
    EXPECT_EQ(token_text(r.tokens[4], text), "3");
  }
}

TEST(jsmn_parse, ResumesAfterTheTokenArrayIsEnlarged) {
  std::string text = R"({"a":1})";
  jsmn_parser p;
  std::vector<json_token> tokens(2);
  // With room for 2 tokens the parser stops with toknext = 2. The same parser resumes once the
  // array grows and writes the third token. The object's end of 7 is the text's length.
  EXPECT_EQ(jsmn_parse(p, text, tokens), JSMN_ERROR_NOMEM);
  EXPECT_EQ(p.toknext, 2);
  tokens.resize(3);
  EXPECT_EQ(jsmn_parse(p, text, tokens), JSMN_SUCCESS);
  EXPECT_EQ(p.toknext, 3);
  EXPECT_EQ(tokens[0].type, JSMN_OBJECT);
  EXPECT_EQ(tokens[0].size, 2);
  EXPECT_EQ(tokens[0].end, 7);
  EXPECT_EQ(tokens[1].type, JSMN_STRING);
  EXPECT_EQ(token_text(tokens[1], text), "a");
}

TEST(jsmn_parse, StatusOfMalformedTexts) {
  const struct {
    const char* text;
    int want;
  } cases[] = {
      {"", JSMN_SUCCESS},
      {"[1, 2", JSMN_ERROR_PART},
      {"[1, 2}", JSMN_ERROR_INVAL},
      {"]", JSMN_ERROR_INVAL},
      {R"("a \" b")", JSMN_SUCCESS},
      {R"("a \x b")", JSMN_ERROR_INVAL},
      {R"("open)", JSMN_ERROR_PART},
      {"a\x01z", JSMN_ERROR_INVAL},
      {"name = \xc3\xa9t\xc3\xa9", JSMN_SUCCESS},  // UTF-8 bytes are ordinary characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text).status, c.want);
  }
}

}  // namespace vask
