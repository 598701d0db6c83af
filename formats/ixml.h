#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonmira {

// The iXML chunk of production recorders: the take's project, scene, take,
// timecode and the name of every track, as one XML document. Each job
// rewrites only what describes the file's own channels and place in a set;
// everything else goes through as the source states it. Parsed and written
// with an XML library, so that no edit can leave a document unreadable.

inline constexpr char ixml_MARKER[4] = {'i', 'X', 'M', 'L'};

enum class ixml_problem {
    none,
    not_well_formed, // the body is no XML document ("iXML is not well-formed")
    not_bwfxml,      // a document whose root is not BWFXML
};

// A rewritten iXML body: UTF-8 XML with its declaration, the BWFXML root
// as in the source; empty unless problem is none.
struct ixml_result {
    std::string xml;
    ixml_problem problem = ixml_problem::none;
    std::size_t source_index = 0; // a join: which body (from 0) was refused
};

// Channels, track indexes and file-set places count from 1, as iXML and
// the channel order count them. A source's track for channel c is the
// TRACK whose INTERLEAVE_INDEX is c, or, where a track states none, the
// c-th TRACK of the list.

// One output of an N-way split of a source.
struct ixml_split_output {
    std::uint16_t source_channel = 1; // the channel the output holds
    std::uint16_t file_index = 1;     // FILE_SET_INDEX, 1..file_count
    std::uint16_t file_count = 1;     // TOTAL_FILES: the split's N
    std::string file_uid;             // the output's new FILE_UID
    std::string source_name;          // HISTORY's PARENT_FILENAME
    std::string output_name;          // HISTORY's CURRENT_FILENAME
};

// The output's iXML: TRACK_LIST with TRACK_COUNT 1 and the source's track
// for its channel (CHANNEL_INDEX and NAME kept, INTERLEAVE_INDEX 1);
// FILE_SET with TOTAL_FILES, FILE_SET_INDEX and the FAMILY_UID (the
// source's FILE_UID where it names no family); the new FILE_UID; HISTORY
// with PARENT_FILENAME, PARENT_UID and CURRENT_FILENAME (and
// ORIGINAL_FILENAME, where the source names none, as the source's name).
ixml_result ixml_for_split(std::span<const std::uint8_t> body, const ixml_split_output& output);

// Output channel j takes source channel order[j]: the tracks listed in
// that order with INTERLEAVE_INDEX j + 1, the tracks of channels not taken
// left out, TRACK_COUNT the outputs' channels.
ixml_result ixml_for_order(std::span<const std::uint8_t> body,
                           std::span<const std::uint16_t> order);

// Sources joined into one file, each of one channel: its first track
// becomes the output's channel of its place (CHANNEL_INDEX as it states,
// else its place). The rest comes from the first source; its FILE_SET now
// holds one file, 1 of 1, and the output's FILE_UID is file_uid (the
// source's where empty).
ixml_result ixml_for_join(std::span<const std::span<const std::uint8_t>> bodies,
                          const std::string& file_uid);

// The NAME of each of a source's channels 1..channels, empty for a channel
// without a named track.
struct ixml_track_names {
    std::vector<std::string> names;
    ixml_problem problem = ixml_problem::none;
};
ixml_track_names ixml_names_of_tracks(std::span<const std::uint8_t> body, std::uint16_t channels);

} // namespace sonmira
