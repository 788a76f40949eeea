// Configuration files: see config_file.hpp.
#include "files/config_file.hpp"

#include <cstdio>
#include <utility>
#include <vector>

#include "files/file.hpp"
#include "files/line_reader.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/string.hpp"

namespace vask {

// Reads the file's cleaned text and tokenizes it into cfg; a parse that still fails after one
// retry ends the run through fatal.
void parse_config(parsed_config& cfg, const std::string& file_name) {
  std::string text = get_clean_filestr(file_name);
  // The count of space-separated items plus 9 is a first guess at the token count; a guess that is
  // too small makes jsmn_parse return JSMN_ERROR_NOMEM.
  long capacity = get_number_of_space_separated_items(text) + 9;
  std::vector<json_token> tokens = allocate_tokens_array(capacity);
  jsmn_parser p;
  jsmn_init(p);
  int r = jsmn_parse(p, text, tokens);
  if (r == JSMN_ERROR_NOMEM) {
    runlog_msg("double number of tokens ...\n");
    // Retried once with twice the capacity; a second shortfall reaches fatal below.
    reallocate_tokens_array(tokens, 2 * capacity);
    r = jsmn_parse(p, text, tokens);
  }
  if (r != JSMN_SUCCESS) fatal("error in parsing file '%s'\n", file_name.c_str());
  // Cut down to the tokens the parser filled, so num_tokens equals tokens.size().
  tokens.resize(static_cast<size_t>(p.toknext));
  cfg.file_name = file_name;
  cfg.text = std::move(text);
  cfg.num_tokens = p.toknext;
  cfg.tokens = std::move(tokens);
}

void write_token_listing(const std::string& listing) {
  scoped_file sf(create_file(kTokenListingFile));
  std::fwrite(listing.data(), 1, listing.size(), sf.get());
  // close() reports a failed write through close_file, which the destructor would not.
  sf.close();
}

}  // namespace vask
