// Configuration files: read, cleaned and tokenized (config_tokenizer.hpp),
// and the token listing the verbose modes write.
#pragma once

#include <string>

#include "files/own_names.hpp"
#include "support/config_tokenizer.hpp"

namespace vask {

// Reads, cleans and tokenizes a file; any failure ends the run. Writes
// nothing: files naming other files are read while the options are, before
// the claim step.
void parse_config(parsed_config& cfg, const std::string& file_name);
// The file the verbose modes write a token listing to, once the run's
// names are claimed.
inline constexpr const char* kTokenListingFile = own_fixed_name("check_config.dat");
// Writes a listing (token_listing) to kTokenListingFile, made anew.
void write_token_listing(const std::string& listing);

}  // namespace vask
