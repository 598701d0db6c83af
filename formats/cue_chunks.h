#pragma once

#include "chunk_table.h"
#include "list_chunk.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonmira {

// The places a recording marks: WAV's cue points, named by the labels of
// an adtl list, and AIFF's named markers; each read, written and mapped to
// the other. Both state a place as a frame, which no job changes.

inline constexpr char cue_MARKER[4] = {'c', 'u', 'e', ' '};
inline constexpr char mark_MARKER[4] = {'M', 'A', 'R', 'K'};
inline constexpr char adtl_MARKER[4] = {'a', 'd', 't', 'l'};
inline constexpr char labl_MARKER[4] = {'l', 'a', 'b', 'l'};
inline constexpr char note_MARKER[4] = {'n', 'o', 't', 'e'};
inline constexpr char ltxt_MARKER[4] = {'l', 't', 'x', 't'};

// "cue ": dwCuePoints, then for each point (24 bytes):
//   0  dwName          uint32  the point's id
//   4  dwPosition      uint32  its frame in the play order
//   8  fccChunk        4 chars "data" (or "slnt")
//   12 dwChunkStart    uint32
//   16 dwBlockStart    uint32
//   20 dwSampleOffset  uint32  its frame in the data chunk
struct cue_point {
    std::uint32_t id = 0;
    std::uint32_t position = 0;
    char chunk[4] = {'d', 'a', 't', 'a'};
    std::uint32_t chunk_start = 0;
    std::uint32_t block_start = 0;
    std::uint32_t sample_offset = 0;
    // Some writers leave dwPosition 0 and state the frame only in
    // dwSampleOffset.
    std::uint32_t frame() const {
        return position == 0 && sample_offset != 0 ? sample_offset : position;
    }
};

// None when the body holds fewer points than it counts.
std::optional<std::vector<cue_point>> read_cue(std::span<const std::uint8_t> body,
                                               chunk_byte_order order);
std::vector<std::uint8_t> write_cue(const std::vector<cue_point>& points, chunk_byte_order order);

// MARK (always big-endian): numMarkers (16 bits), then each marker: id (16
// bits, above 0), position (32 bits, a frame), name (a count byte and its
// characters, padded to an even length).
struct aiff_marker {
    std::uint16_t id = 0;
    std::uint32_t frame = 0;
    std::string name;
};

// None when the body ends inside a marker.
std::optional<std::vector<aiff_marker>> read_mark(std::span<const std::uint8_t> body);
std::vector<std::uint8_t> write_mark(const std::vector<aiff_marker>& markers);

// An adtl item (labl, note, ltxt) with its integers put in the other byte
// order; items of other ids, or too short to hold their fields, as they are.
void swap_adtl_item(list_item& item);

// A cue point's name, from a labl item of an adtl list.
struct cue_label {
    std::uint32_t cue_id = 0;
    std::string text;
};

// The labl items of an adtl list, in list order.
std::vector<cue_label> adtl_labels(const list_fields& adtl, chunk_byte_order order);

// Cue points as AIFF markers, each named by its label (the last label of an
// id where it has several). The highest `ids_kept_free` marker ids are left
// to the caller's markers: the points past what MARK can then count are
// left out, and all are renumbered from 1 unless every id is one MARK can
// keep and no two are the same.
std::vector<aiff_marker> markers_of_cues(std::vector<cue_point> points,
                                         std::span<const cue_label> labels,
                                         std::uint16_t ids_kept_free);

struct cues_of_markers {
    std::vector<cue_point> points;
    list_fields labels; // an adtl list of a labl for each named marker
};

// AIFF's markers as cue points and labels in `order`, but for the unnamed
// markers among `left_out`.
cues_of_markers cues_of_aiff_markers(std::span<const aiff_marker> markers,
                                     std::span<const std::uint16_t> left_out,
                                     chunk_byte_order order);

} // namespace sonmira
