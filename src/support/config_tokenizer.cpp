// Configuration tokenizer: see config_tokenizer.hpp.
#include "support/config_tokenizer.hpp"

#include <algorithm>
#include <cstdio>

#include "support/error.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// Hands out the next slot, reset to a free token, or nullptr once toknext reaches the capacity;
// toknext advances only on success.
json_token* alloc_token(jsmn_parser& p, std::vector<json_token>& tokens) {
  if (p.toknext >= static_cast<long>(tokens.size())) return nullptr;
  json_token& t = tokens[static_cast<size_t>(p.toknext++)];
  t = json_token{};
  return &t;
}

// Counts a new token as a child of the innermost open container; at top level (-1) nothing is
// counted.
void grow_super(jsmn_parser& p, std::vector<json_token>& tokens) {
  if (p.toksuper != -1) tokens[static_cast<size_t>(p.toksuper)].size++;
}

bool at_end(const jsmn_parser& p, std::string_view text) {
  return p.pos >= static_cast<long>(text.size()) || text[static_cast<size_t>(p.pos)] == '\0';
}

// Scans to a delimiter, the end or a NUL, so "12," at 0 spans 0-2. Stepping pos back lets the
// caller's increment land on the delimiter. On failure pos returns to start, so a call after
// enlarging the array rescans this primitive.
int parse_primitive(jsmn_parser& p, std::string_view text, std::vector<json_token>& tokens) {
  const long start = p.pos;
  for (; !at_end(p, text); p.pos++) {
    unsigned char c = static_cast<unsigned char>(text[static_cast<size_t>(p.pos)]);
    if (c == '\t' || c == '\r' || c == '\n' || c == ' ' || c == ',' || c == ':' || c == '=' ||
        c == ']' || c == '}')
      break;
    // Tab, CR and LF ended the scan above, so only the other control bytes are rejected.
    if (c < 32) {  // bytes above 126 (UTF-8 text) are ordinary characters
      p.pos = start;
      return JSMN_ERROR_INVAL;
    }
  }
  json_token* t = alloc_token(p, tokens);
  if (t == nullptr) {
    p.pos = start;
    return JSMN_ERROR_NOMEM;
  }
  t->type = JSMN_PRIMITIVE;
  t->start = start;
  t->end = p.pos;
  p.pos--;  // the delimiter is read next
  return JSMN_SUCCESS;
}

// The token covers the characters between the quotes, so "\"ab\"" at 0 spans 1-3. A backslash must
// be followed by a known escape letter. Without a closing quote the result is JSMN_ERROR_PART and
// pos is back on the quote.
int parse_string(jsmn_parser& p, std::string_view text, std::vector<json_token>& tokens) {
  const long start = p.pos;
  for (p.pos++; !at_end(p, text); p.pos++) {
    char c = text[static_cast<size_t>(p.pos)];
    if (c == '"') {
      json_token* t = alloc_token(p, tokens);
      if (t == nullptr) {
        p.pos = start;
        return JSMN_ERROR_NOMEM;
      }
      t->type = JSMN_STRING;
      t->start = start + 1;
      t->end = p.pos;
      return JSMN_SUCCESS;
    }
    if (c == '\\') {
      p.pos++;
      if (at_end(p, text)) break;
      switch (text[static_cast<size_t>(p.pos)]) {
        case '"': case '/': case '\\': case 'b': case 'f': case 'r': case 'n': case 't': case 'u':
          break;
        default:
          p.pos = start;
          return JSMN_ERROR_INVAL;
      }
    }
  }
  p.pos = start;
  return JSMN_ERROR_PART;
}

}  // namespace

void jsmn_init(jsmn_parser& p) { p = jsmn_parser{}; }

int jsmn_parse(jsmn_parser& p, std::string_view text, std::vector<json_token>& tokens) {
  // Resets the slots not yet handed out, including those added after JSMN_ERROR_NOMEM; tokens from
  // an earlier call are kept.
  for (size_t i = static_cast<size_t>(p.toknext); i < tokens.size(); ++i) tokens[i] = json_token{};
  for (; !at_end(p, text); p.pos++) {
    char c = text[static_cast<size_t>(p.pos)];
    switch (c) {
      case '{':
      case '[': {
        // Returning before pos moves makes the next call start on this bracket again.
        json_token* t = alloc_token(p, tokens);
        if (t == nullptr) return JSMN_ERROR_NOMEM;
        grow_super(p, tokens);
        t->type = c == '{' ? JSMN_OBJECT : JSMN_ARRAY;
        t->start = p.pos;
        p.toksuper = p.toknext - 1;
        break;
      }
      case '}':
      case ']': {
        const int type = c == '}' ? JSMN_OBJECT : JSMN_ARRAY;
        // The innermost open container is the last token with a start but no end, because strings
        // and primitives always get an end. In "{a:[1]}", ']' closes token 2 and token 0 becomes
        // the super again.
        long i = p.toknext - 1;
        for (; i >= 0; --i) {
          json_token& t = tokens[static_cast<size_t>(i)];
          if (t.start != -1 && t.end == -1) {
            if (t.type != type) return JSMN_ERROR_INVAL;
            t.end = p.pos + 1;
            break;
          }
        }
        if (i == -1) return JSMN_ERROR_INVAL;
        p.toksuper = -1;
        for (--i; i >= 0; --i) {
          const json_token& t = tokens[static_cast<size_t>(i)];
          if (t.start != -1 && t.end == -1) {
            p.toksuper = i;
            break;
          }
        }
        break;
      }
      case '"': {
        int r = parse_string(p, text, tokens);
        if (r < 0) return r;
        grow_super(p, tokens);
        break;
      }
      // No pairs are checked: keys and values both count as children, so "{a=1 b=2}" has size 4.
      case '\t': case '\r': case '\n': case ' ': case ',': case ':': case '=':
        break;
      default: {
        int r = parse_primitive(p, text, tokens);
        if (r < 0) return r;
        grow_super(p, tokens);
        break;
      }
    }
  }
  for (long i = p.toknext - 1; i >= 0; --i) {
    const json_token& t = tokens[static_cast<size_t>(i)];
    if (t.start != -1 && t.end == -1) return JSMN_ERROR_PART;
  }
  return JSMN_SUCCESS;
}

std::vector<json_token> allocate_tokens_array(long n) {
  VASK_ASSERT(n >= 0);
  return std::vector<json_token>(static_cast<size_t>(n));
}

void reallocate_tokens_array(std::vector<json_token>& tokens, long n) {
  VASK_ASSERT(n >= 0);
  tokens.resize(static_cast<size_t>(n));
}

// Gives "" for a free token, a reversed span or a span past the text.
std::string token_text(const json_token& t, std::string_view text) {
  if (t.start < 0 || t.end < t.start || t.end > static_cast<long>(text.size())) return {};
  return std::string(text.substr(static_cast<size_t>(t.start), static_cast<size_t>(t.end - t.start)));
}

void free_config(parsed_config& cfg) { cfg = parsed_config{}; }

namespace {
constexpr size_t SHOWN_CHARS = 60;  // longer texts are shown as their start and " ..."

// Cuts at 60 characters or at the first NUL, adding " ..." past 60: a 75-character text shows its
// first 60.
void append_shortened(std::string& out, std::string_view s, const char* before, const char* after) {
  out += before;
  out += s.substr(0, std::min(SHOWN_CHARS, s.find('\0')));  // shown as text: up to a NUL byte
  if (s.size() > SHOWN_CHARS) out += " ...";
  out += after;
}
}  // namespace

// Writes one line per token, e.g. "#2(.)\t  3: 4-7\t3 abc" for a childless string; a primitive's
// type shows as ".".
std::string token_listing(const parsed_config& cfg) {
  std::string out = sformat("Parsing result of file '%s'\n\n", cfg.file_name.c_str());
  out += sformat("%ld tokens in ", cfg.num_tokens);
  append_shortened(out, cfg.text, "'", "'\n\n");
  for (long i = 0; i < cfg.num_tokens; ++i) {
    const json_token& t = cfg.tokens[static_cast<size_t>(i)];
    out += sformat("#%ld", i);
    out += t.size != 0 ? sformat("(%ld)", t.size) : std::string("(.)");
    out += sformat("\t%3ld: %ld-%ld\t", t.end - t.start, t.start, t.end);
    out += t.type == JSMN_PRIMITIVE ? std::string(".") : sformat("%d", t.type);
    append_shortened(out, token_text(t, cfg.text), " ", "\n");
  }
  return out;
}

}  // namespace vask
