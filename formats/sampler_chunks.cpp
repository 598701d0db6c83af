/*
 * Reads and writes the sampler settings of WAV and AIFF and maps each to the other. Going to AIFF,
 * the smpl and inst values fill one INST, and its loops become new entries in the caller's marker
 * list, so INST and that list have to be written together. Going to WAV, the loops' marker ids are
 * looked up in the list to get frames back. The two families differ in how they state tuning and a
 * loop's end, and both mappings convert these.
 */
#include "sampler_chunks.h"

#include "chunk_fields.h"

#include <algorithm>
#include <cmath>

namespace sonmira {

std::optional<smpl_fields> read_smpl(std::span<const std::uint8_t> body, chunk_byte_order order) {
    field_reader r(body, order);
    smpl_fields f;
    f.manufacturer = r.u32();
    f.product = r.u32();
    f.sample_period_ns = r.u32();
    f.unity_note = r.u32();
    f.pitch_fraction = r.u32();
    f.smpte_format = r.u32();
    f.smpte_offset = r.u32();
    const std::uint32_t loops = r.u32();
    const std::uint32_t sampler_bytes = r.u32();
    // Dividing the bytes left, rather than multiplying the count, cannot overflow, and it refuses
    // a false count before resize allocates for it. With 100 bytes left, 4 loops pass and 5 do
    // not.
    if (!r.ok() || r.left() / 24 < loops) return std::nullopt;
    f.loops.resize(loops);
    for (auto& l : f.loops) {
        l.id = r.u32();
        l.type = r.u32();
        l.start = r.u32();
        l.end = r.u32();
        l.fraction = r.u32();
        l.play_count = r.u32();
    }
    // Writers that state more sampler bytes than they wrote are common
    // enough: what stands is kept.
    const auto rest = r.bytes(std::min<std::size_t>(sampler_bytes, r.left()));
    f.sampler_data.assign(rest.begin(), rest.end());
    return f;
}

std::vector<std::uint8_t> write_smpl(const smpl_fields& f, chunk_byte_order order) {
    field_writer w(order);
    w.u32(f.manufacturer);
    w.u32(f.product);
    w.u32(f.sample_period_ns);
    w.u32(f.unity_note);
    w.u32(f.pitch_fraction);
    w.u32(f.smpte_format);
    w.u32(f.smpte_offset);
    w.u32(static_cast<std::uint32_t>(f.loops.size()));
    w.u32(static_cast<std::uint32_t>(f.sampler_data.size()));
    for (const auto& l : f.loops) {
        w.u32(l.id);
        w.u32(l.type);
        w.u32(l.start);
        w.u32(l.end);
        w.u32(l.fraction);
        w.u32(l.play_count);
    }
    w.bytes(f.sampler_data);
    return w.take();
}

std::uint32_t sample_period_ns(std::uint32_t rate_hz) {
    // Rounded to the nearest nanosecond: 44100 Hz gives 22676, 48000 Hz gives 20833.
    return static_cast<std::uint32_t>(std::llround(1e9 / rate_hz));
}

std::optional<aiff_inst> read_aiff_inst(std::span<const std::uint8_t> body) {
    field_reader r(body, chunk_byte_order::big_endian);
    aiff_inst f;
    f.base_note = static_cast<std::int8_t>(r.u8());
    f.detune_cents = static_cast<std::int8_t>(r.u8());
    f.low_note = static_cast<std::int8_t>(r.u8());
    f.high_note = static_cast<std::int8_t>(r.u8());
    f.low_velocity = static_cast<std::int8_t>(r.u8());
    f.high_velocity = static_cast<std::int8_t>(r.u8());
    f.gain_db = static_cast<std::int16_t>(r.u16());
    for (aiff_loop* l : {&f.sustain, &f.release}) {
        l->play_mode = r.u16();
        l->begin_marker = r.u16();
        l->end_marker = r.u16();
    }
    // One check after the last field is enough, since a partly filled result is dropped here.
    if (!r.ok()) return std::nullopt;
    return f;
}

std::vector<std::uint8_t> write_aiff_inst(const aiff_inst& f) {
    field_writer w(chunk_byte_order::big_endian);
    for (std::int8_t v :
         {f.base_note, f.detune_cents, f.low_note, f.high_note, f.low_velocity, f.high_velocity})
        w.u8(static_cast<std::uint8_t>(v));
    w.u16(static_cast<std::uint16_t>(f.gain_db));
    for (const aiff_loop* l : {&f.sustain, &f.release}) {
        w.u16(l->play_mode);
        w.u16(l->begin_marker);
        w.u16(l->end_marker);
    }
    return w.take();
}

// Gives one verdict per loop, at the loop's own index. Only held loops use up a slot, so backward,
// forward, alternating, forward gives backward, held, held, no_slot_left. The type is judged
// before the slots, so a backward loop is reported as such even when both are taken.
std::vector<aiff_loop_fit> aiff_fit_of_loops(std::span<const smpl_loop> loops) {
    std::vector<aiff_loop_fit> fits;
    std::size_t held = 0;
    for (const auto& loop : loops) {
        if (loop.type == loop_backward)
            fits.push_back(aiff_loop_fit::backward);
        else if (loop.type != loop_forward && loop.type != loop_alternating)
            fits.push_back(aiff_loop_fit::type_unknown);
        else if (held == 2)
            fits.push_back(aiff_loop_fit::no_slot_left);
        else {
            fits.push_back(aiff_loop_fit::held);
            ++held;
        }
    }
    return fits;
}

// The inst bytes are applied first, then smpl replaces the note and detune, while the ranges and
// gain stay as inst set them. An inst shorter than its 7 bytes is ignored whole and leaves the
// defaults.
aiff_inst aiff_inst_of_wav(const smpl_fields* smpl, std::span<const std::uint8_t> wav_inst,
                           std::vector<aiff_marker>& markers) {
    aiff_inst f;
    if (wav_inst.size() >= wav_inst_bytes) {
        const std::uint8_t* b = wav_inst.data();
        // The mask keeps notes and velocities within 0 to 127, so the signed byte cannot turn
        // negative.
        f.base_note = static_cast<std::int8_t>(b[0] & 0x7F);
        f.detune_cents =
            static_cast<std::int8_t>(std::clamp<int>(static_cast<std::int8_t>(b[1]), -50, 50));
        f.gain_db = static_cast<std::int8_t>(b[2]);
        f.low_note = static_cast<std::int8_t>(b[3] & 0x7F);
        f.high_note = static_cast<std::int8_t>(b[4] & 0x7F);
        f.low_velocity = static_cast<std::int8_t>(b[5] & 0x7F);
        f.high_velocity = static_cast<std::int8_t>(b[6] & 0x7F);
    }
    if (!smpl) return f;
    // The pitch fraction is of a semitone upward; AIFF's detune is cents
    // either way, so above 50 it is the next note, detuned down.
    int note = static_cast<int>(std::min<std::uint32_t>(smpl->unity_note, 127));
    // The fraction counts in 1/2^32 of a semitone: 0x80000000 is 50 cents and 0xC0000000 is 75,
    // which at note 60 becomes note 61 with -25.
    int cents = static_cast<int>(
        std::llround(static_cast<double>(smpl->pitch_fraction) * 100.0 / 4294967296.0));
    if (cents > 50 && note < 127) {
        ++note;
        cents -= 100;
    }
    f.base_note = static_cast<std::int8_t>(note);
    // Note 127 has no next note, so there a larger detune is held at 50.
    f.detune_cents = static_cast<std::int8_t>(std::min(cents, 50));
    // New ids start above the highest one present, so they cannot be confused with the caller's
    // markers: after 3 and 7 comes 8.
    std::uint16_t next_id = 1;
    for (const auto& m : markers)
        next_id = std::max(next_id, static_cast<std::uint16_t>(m.id + 1));
    const auto fits = aiff_fit_of_loops(smpl->loops);
    aiff_loop* slots[] = {&f.sustain, &f.release};
    std::size_t used = 0;
    for (std::size_t i = 0; i < smpl->loops.size(); ++i) {
        // At most two loops are held, so `used` stays within the two slots.
        if (fits[i] != aiff_loop_fit::held) continue;
        const smpl_loop& loop = smpl->loops[i];
        // AIFF's end marker stands after the loop's last frame.
        const std::uint16_t begin = next_id++;
        const std::uint16_t end = next_id++;
        // A loop of frames 100 to 199 gets markers at 100 and 200.
        markers.push_back({.id = begin, .frame = loop.start, .name = {}});
        markers.push_back({.id = end, .frame = loop.end + 1, .name = {}});
        *slots[used++] = {.play_mode =
                              loop.type == loop_forward ? play_forward : play_forward_backward,
                          .begin_marker = begin,
                          .end_marker = end};
    }
    return f;
}

// Sustain's pair comes before release's. An id that both loops use is listed twice, and ids are
// not checked against any marker list.
std::vector<std::uint16_t> loop_marker_ids(const aiff_inst& inst) {
    std::vector<std::uint16_t> ids;
    for (const aiff_loop* loop : {&inst.sustain, &inst.release}) {
        if (loop->play_mode == play_none) continue;
        ids.push_back(loop->begin_marker);
        ids.push_back(loop->end_marker);
    }
    return ids;
}

smpl_of_aiff smpl_of_aiff_inst(const aiff_inst& inst, std::span<const aiff_marker> markers,
                               std::uint32_t rate_hz) {
    const auto frame_of = [&](std::uint16_t id) -> std::optional<std::uint32_t> {
        // Where markers share an id, the first one counts.
        for (const auto& m : markers)
            if (m.id == id) return m.frame;
        return std::nullopt;
    };
    smpl_of_aiff out;
    smpl_fields& f = out.smpl;
    // A rate of 0 must not reach the division in sample_period_ns.
    f.sample_period_ns = rate_hz != 0 ? sample_period_ns(rate_hz) : 0;
    // AIFF's detune is cents either way; smpl's fraction is upward only.
    int note_number = std::clamp<int>(inst.base_note, 0, 127);
    int cents = std::clamp<int>(inst.detune_cents, -50, 50);
    // Note 60 with -25 cents becomes note 59 with 75, and so the fraction 0xC0000000. Note 0 has
    // none below it, so a negative detune there ends up as 0.
    if (cents < 0 && note_number > 0) {
        --note_number;
        cents += 100;
    }
    f.unity_note = static_cast<std::uint32_t>(note_number);
    // Cents are at most 99 here, so the quotient fits 32 bits, but the shift before it needs 64.
    f.pitch_fraction =
        static_cast<std::uint32_t>((static_cast<std::uint64_t>(std::max(cents, 0)) << 32) / 100);
    for (const aiff_loop* loop : {&inst.sustain, &inst.release}) {
        if (loop->play_mode == play_none) continue;
        const auto begin = frame_of(loop->begin_marker);
        const auto end = frame_of(loop->end_marker);
        // An end after its begin also keeps the `*end - 1` below from going under the start:
        // markers at 100 and 101 make a loop of the single frame 100.
        if (!begin || !end || *end <= *begin ||
            (loop->play_mode != play_forward && loop->play_mode != play_forward_backward)) {
            ++out.loops_dropped;
            continue;
        }
        f.loops.push_back(
            {.id = loop->begin_marker,
             .type = loop->play_mode == play_forward ? loop_forward : loop_alternating,
             .start = *begin,
             .end = *end - 1});
    }
    return out;
}

} // namespace sonmira
