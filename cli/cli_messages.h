#pragma once

#include "run_entries.h"
#include "sonmira_error.h"

#include <string>
#include <string_view>
#include <vector>

namespace sonmira {

// What every line on stderr starts with, before ": ".
inline constexpr std::string_view program_name = "sonmira-cli";
// As an output's CodingHistory names the program that wrote it.
extern const char* const program_and_version;

// A file error as a terminal says it: plain English, the file in quotes and
// the operating system's reason where it gave one, from the error's kind,
// path, os_error and detail (never from the window's text).
std::string error_text(const sonmira_error& error);

// A --channel-order that names no channel, or one the source does not
// have, refused with the channels it has: "--channel-order 9: the source
// 'a.wav' has 8 channels (1-8)". list: as given (empty: none named).
std::string channel_list_refusal(const std::vector<std::uint16_t>& list, const std::string& source,
                                 std::uint16_t channels);

// What a checked entry converts otherwise than a source's header states, a
// line for each: a setting given for every FILE that overrides the header's
// byte order or rate, a file cut short of the samples its header states.
std::vector<std::string> entry_notes(const run_entry& entry);

// A stream that ended before the sample bytes its header states, said once
// it has ended (a file's shortfall is among entry_notes).
std::string stream_cut_short_note(const std::string& source, std::int64_t held_bytes,
                                  std::int64_t stated_bytes);

} // namespace sonmira
