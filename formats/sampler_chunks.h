#pragma once

#include "chunk_table.h"
#include "cue_chunks.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sonmira {

// What a sampler plays a recording as: WAV's smpl (unity note, tuning,
// loops by frames) and inst (note and velocity ranges, gain), and AIFF's
// INST, whose two loops begin and end at markers; each read, written and
// mapped to the other family's.

inline constexpr char smpl_MARKER[4] = {'s', 'm', 'p', 'l'};
inline constexpr char inst_MARKER[4] = {'i', 'n', 's', 't'};
inline constexpr char aiff_inst_MARKER[4] = {'I', 'N', 'S', 'T'};

// "smpl" (36 bytes, then 24 per loop, then the sampler's own bytes):
//   0  dwManufacturer, 4 dwProduct, 8 dwSamplePeriod (ns),
//   12 dwMIDIUnityNote, 16 dwMIDIPitchFraction (of a semitone, up),
//   20 dwSMPTEFormat, 24 dwSMPTEOffset, 28 cSampleLoops, 32 cbSamplerData
// and each loop:
//   0 dwIdentifier, 4 dwType (0 forward, 1 alternating, 2 backward),
//   8 dwStart, 12 dwEnd (its last frame, played), 16 dwFraction, 20 dwPlayCount
struct smpl_loop {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t fraction = 0;
    std::uint32_t play_count = 0;
};
inline constexpr std::uint32_t loop_forward = 0;
inline constexpr std::uint32_t loop_alternating = 1;
inline constexpr std::uint32_t loop_backward = 2;

struct smpl_fields {
    std::uint32_t manufacturer = 0;
    std::uint32_t product = 0;
    std::uint32_t sample_period_ns = 0;
    std::uint32_t unity_note = 60;
    std::uint32_t pitch_fraction = 0;
    std::uint32_t smpte_format = 0;
    std::uint32_t smpte_offset = 0;
    std::vector<smpl_loop> loops;
    std::vector<std::uint8_t> sampler_data;
};

// None when the body holds fewer loops than it counts.
std::optional<smpl_fields> read_smpl(std::span<const std::uint8_t> body, chunk_byte_order order);
std::vector<std::uint8_t> write_smpl(const smpl_fields& f, chunk_byte_order order);

// smpl's dwSamplePeriod at a rate.
std::uint32_t sample_period_ns(std::uint32_t rate_hz);

// WAV's "inst" (7 bytes): unshifted note, fine tune (cents), gain (dB),
// low note, high note, low velocity, high velocity.
inline constexpr std::size_t wav_inst_bytes = 7;

// INST (20 bytes, always big-endian): baseNote, detune (cents), lowNote,
// highNote, lowVelocity, highVelocity (8 bits each), gain (dB, 16 bits),
// then the sustain and the release loop: playMode (0 none, 1 forward, 2
// forward and backward), beginLoop and endLoop (marker ids; the end is the
// frame after the loop's last), 16 bits each.
struct aiff_loop {
    std::uint16_t play_mode = 0;
    std::uint16_t begin_marker = 0;
    std::uint16_t end_marker = 0;
};
inline constexpr std::uint16_t play_none = 0;
inline constexpr std::uint16_t play_forward = 1;
inline constexpr std::uint16_t play_forward_backward = 2;

struct aiff_inst {
    std::int8_t base_note = 60;
    std::int8_t detune_cents = 0;
    std::int8_t low_note = 0;
    std::int8_t high_note = 127;
    std::int8_t low_velocity = 1;
    std::int8_t high_velocity = 127;
    std::int16_t gain_db = 0;
    aiff_loop sustain;
    aiff_loop release;
};

// None when the body is shorter than INST's fields.
std::optional<aiff_inst> read_aiff_inst(std::span<const std::uint8_t> body);
std::vector<std::uint8_t> write_aiff_inst(const aiff_inst& f);

// The marker ids INST's two loops can take: a begin and an end each.
inline constexpr std::uint16_t aiff_loop_markers = 4;

// Whether INST can state a smpl loop: two of them (sustain and release),
// played forward or alternating, in smpl's order.
enum class aiff_loop_fit : std::uint8_t { held, backward, type_unknown, no_slot_left };
std::vector<aiff_loop_fit> aiff_fit_of_loops(std::span<const smpl_loop> loops);

// WAV's smpl and inst (either may be missing: none, or no bytes) as INST.
// The begin and end markers of the loops it holds are added to `markers`,
// numbered after the highest id there.
aiff_inst aiff_inst_of_wav(const smpl_fields* smpl, std::span<const std::uint8_t> wav_inst,
                           std::vector<aiff_marker>& markers);

// The markers INST's loops begin and end at (of the loops it plays).
std::vector<std::uint16_t> loop_marker_ids(const aiff_inst& inst);

struct smpl_of_aiff {
    smpl_fields smpl;
    // INST's loops left out: a marker not among `markers`, an end not after
    // its begin, or a play mode of the writer's own.
    std::uint32_t loops_dropped = 0;
};

// INST as smpl, its loops' frames those of `markers`, the period that of
// rate_hz (0: none stated).
smpl_of_aiff smpl_of_aiff_inst(const aiff_inst& inst, std::span<const aiff_marker> markers,
                               std::uint32_t rate_hz);

} // namespace sonmira
