#include "chunk_carry.h"

#include "bext.h"
#include "chunk_fields.h"
#include "cue_chunks.h"
#include "list_chunk.h"
#include "sampler_chunks.h"
#include "text_chunks.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace sonmira {

namespace {

constexpr char acid_MARKER[4] = {'a', 'c', 'i', 'd'};
constexpr char peak_MARKER[4] = {'P', 'E', 'A', 'K'};
constexpr char wav_id3_MARKER[4] = {'i', 'd', '3', ' '};
constexpr char id3_MARKER[4] = {'I', 'D', '3', ' '}; // WAV's other spelling, and AIFF's

// ---- the chunks that describe the samples' layout --------------------------

// When a layout chunk of the source goes into the output.
enum class layout_kept : std::uint8_t {
    never,             // the header writer writes it anew, or it is padding
    same_channels,     // per channel: wrong as soon as channels change
    samples_unchanged, // a checksum of the data bytes
};

struct layout_rule {
    char id[4];
    layout_kept kept;
    bool aiff_holds; // the other family has a place for it too
};

// Every layout id and what each job does to it. A swap or a container
// change keeps the source's channels; a split, a reorder or a join changes
// them; every job but a container change of the same samples changes them.
constexpr layout_rule layout_rules[] = {
    {{'f', 'm', 't', ' '}, layout_kept::never, false},
    {{'f', 'a', 'c', 't'}, layout_kept::never, false},
    {{'d', 'a', 't', 'a'}, layout_kept::never, false},
    {{'d', 's', '6', '4'}, layout_kept::never, false},
    {{'J', 'U', 'N', 'K'}, layout_kept::never, false}, // padding
    {{'P', 'A', 'D', ' '}, layout_kept::never, false}, // padding
    {{'C', 'O', 'M', 'M'}, layout_kept::never, false},
    {{'S', 'S', 'N', 'D'}, layout_kept::never, false},
    {{'F', 'V', 'E', 'R'}, layout_kept::never, false},
    {{'F', 'L', 'L', 'R'}, layout_kept::never, false}, // Apple's padding
    {{'P', 'E', 'A', 'K'}, layout_kept::same_channels, true},
    {{'l', 'e', 'v', 'l'}, layout_kept::same_channels, false},
    {{'M', 'D', '5', ' '}, layout_kept::samples_unchanged, false},
    {{'c', 'h', 'n', 'a'}, layout_kept::same_channels, false}, // ADM: tracks to channels
    {{'a', 'x', 'm', 'l'}, layout_kept::same_channels, false}, // ADM: the programme
};

const layout_rule* layout_rule_of(const char* id) {
    for (const auto& rule : layout_rules)
        if (same_id(rule.id, id)) return &rule;
    return nullptr;
}

// WAV chunks AIFF has no place for: dropped on the way there. (Unknown
// chunks are copied; these are known to mean nothing in a FORM.)
constexpr const char* wav_only_ids[] = {bext_MARKER, ixml_MARKER, acid_MARKER, list_MARKER};

bool wav_only(const char* id) {
    for (const char* only : wav_only_ids)
        if (same_id(only, id)) return true;
    return false;
}

// ---- chunks of fixed fields, swapped by their widths ----------------------

// "acid": flags 4, root note 2, unknown 2, unknown float 4, beats 4,
// meter denominator 2, meter numerator 2, tempo float 4.
constexpr std::size_t acid_widths[] = {4, 2, 2, 4, 4, 2, 2, 4};

// "PEAK": version, timestamp, then a float value and a frame for each
// channel: every field 4 bytes.
constexpr std::size_t peak_widths[] = {4};

// ---- one job ---------------------------------------------------------------

bool is_id(const source_chunk& c, const char* id) {
    return same_id(c.id, id);
}

struct carry_job {
    std::span<const carry_source> sources;
    const carry_output& output;
    const carry_source& first;
    bool channels_change = false;
    bool to_aiff = false; // WAV to AIFF
    bool to_wav = false;  // AIFF to WAV
    bool swap = false;    // integer fields change order, within WAV
    carried_chunks result;

    carry_job(std::span<const carry_source> all, const carry_output& out)
        : sources(all), output(out), first(all.front()) {
        channels_change = sources.size() != 1 || out.channels.size() != first.channels;
        for (std::size_t i = 0; i < out.channels.size() && !channels_change; ++i)
            channels_change = out.channels[i].source != 0 || out.channels[i].channel != i + 1;
        to_aiff = first.form.family == chunk_family::wav && out.form.family == chunk_family::aiff;
        to_wav = first.form.family == chunk_family::aiff && out.form.family == chunk_family::wav;
        swap = first.form.family == chunk_family::wav && out.form.family == chunk_family::wav &&
               first.form.order != out.form.order;
    }

    carry_note& note(const source_chunk& c, carry_action action,
                     carry_reason reason = carry_reason::none) {
        carry_note n;
        set_id(n.id, c.id);
        n.action = action;
        n.reason = reason;
        if (is_id(c, list_MARKER) && c.body.size() >= 4) std::memcpy(n.list_type, c.body.data(), 4);
        result.notes.push_back(n);
        return result.notes.back();
    }

    void item_dropped(const source_chunk& c, const char* item, carry_reason reason) {
        carry_note& n = note(c, carry_action::dropped, reason);
        set_id(n.item_id, item);
    }

    void copy(const source_chunk& c, const char* id = nullptr) {
        carried_chunk out;
        set_id(out.id, id ? id : c.id);
        out.after_data = c.after_data;
        out.copied = true;
        out.offset = c.offset + 8;
        out.size = c.size;
        result.chunks.push_back(out);
    }

    void write(const source_chunk& c, const char* id, std::vector<std::uint8_t> body) {
        carried_chunk out;
        set_id(out.id, id);
        out.after_data = c.after_data;
        out.body = std::move(body);
        result.chunks.push_back(std::move(out));
    }

    // A chunk whose contents the rules read: all of them must be there.
    static bool has_body(const source_chunk& c) { return c.body.size() == c.size; }

    const source_chunk* find(const carry_source& s, const char* id) const {
        for (const auto& c : s.chunks)
            if (is_id(c, id)) return &c;
        return nullptr;
    }

    void run();
    void layout(const source_chunk& c, const layout_rule& rule);
    void bext(const source_chunk& c);
    void ixml(const source_chunk& c);
    void same_family(const source_chunk& c);
    void wav_to_aiff(const source_chunk& c);
    void aiff_to_wav(const source_chunk& c);
    void mark_time_references();

    // WAV to AIFF: the markers and instrument built from cue, adtl, smpl
    // and inst, written at the place of the first of them.
    struct aiff_markers {
        std::vector<aiff_marker> markers;
        std::optional<aiff_inst> inst;
        const source_chunk* mark_at = nullptr;
        const source_chunk* inst_at = nullptr;
        std::size_t points_left_out = 0; // cue points MARK could not count
    };
    std::optional<aiff_markers> to_aiff_markers;
    void build_aiff_markers();

    // AIFF to WAV: the INFO list built from the text chunks, written at
    // the place of the first of them.
    bool info_built = false;
    const source_chunk* info_at = nullptr;
    list_fields info;
    void build_info();
};

void carry_job::layout(const source_chunk& c, const layout_rule& rule) {
    if (rule.kept == layout_kept::never) return;
    if (c.past_end) {
        note(c, carry_action::dropped, carry_reason::runs_past_end);
        return;
    }
    if (rule.kept == layout_kept::same_channels && channels_change) {
        note(c, carry_action::dropped, carry_reason::channels_change);
        return;
    }
    if (rule.kept == layout_kept::samples_unchanged && !output.samples_unchanged) {
        note(c, carry_action::dropped, carry_reason::samples_changed);
        return;
    }
    if (first.form.family != output.form.family && !rule.aiff_holds) {
        note(c, carry_action::dropped, carry_reason::container_cannot_hold);
        return;
    }
    if (first.form.order == output.form.order) {
        copy(c);
        note(c, carry_action::kept);
        return;
    }
    // Only PEAK's fields are known well enough to go to another order.
    if (!is_id(c, peak_MARKER)) {
        note(c, carry_action::dropped, carry_reason::container_cannot_hold);
        return;
    }
    std::optional<std::vector<std::uint8_t>> swapped;
    if (has_body(c)) swapped = swap_fields(c.body, peak_widths, true);
    if (!swapped) {
        note(c, carry_action::dropped, carry_reason::damaged);
        return;
    }
    write(c, c.id, std::move(*swapped));
    note(c, carry_action::rewritten);
}

// A chunk we write whole is given even contents, one byte of what its
// format allows at its end (a NUL after CodingHistory, a newline after the
// XML): libsndfile skips no pad byte before an RF64's data, nor sox before
// an AIFF's, and a split of a long recording is RF64.
std::vector<std::uint8_t> even_sized(std::vector<std::uint8_t> body, char pad) {
    if (body.size() % 2 != 0) body.push_back(static_cast<std::uint8_t>(pad));
    return body;
}

void carry_job::bext(const source_chunk& c) {
    std::optional<bext_fields> fields;
    if (has_body(c)) fields = read_bext(c.body, first.form.order);
    if (!fields) {
        note(c, carry_action::dropped, carry_reason::damaged);
        return;
    }
    if (output.form.family != chunk_family::wav) {
        carry_note& n = note(c, carry_action::dropped, carry_reason::container_cannot_hold);
        n.time_reference_samples = fields->time_reference_samples;
        n.rate_hz = output.rate_hz;
        return;
    }
    if (channels_change) clear_loudness(*fields);
    if (output.split_index != 0 && output.channels.size() == 1)
        describe_split_output(*fields, output.channels[0].channel, output.file_name);
    append_coding_history(*fields, {.rate_hz = output.rate_hz,
                                    .bits = output.bits,
                                    .channels = static_cast<std::uint16_t>(output.channels.size()),
                                    .program = output.program});
    write(c, c.id, even_sized(write_bext(*fields, output.form.order), '\0'));
    carry_note& n = note(c, carry_action::rewritten);
    n.time_reference_samples = fields->time_reference_samples;
    n.rate_hz = output.rate_hz;
}

void carry_job::mark_time_references() {
    if (sources.size() < 2) return;
    std::optional<std::uint64_t> reference;
    for (const auto& s : sources) {
        const source_chunk* c = find(s, bext_MARKER);
        if (!c || c->past_end || !has_body(*c)) continue;
        const auto fields = read_bext(c->body, s.form.order);
        if (!fields) continue;
        if (reference && *reference != fields->time_reference_samples)
            result.time_references_differ = true;
        if (!reference) reference = fields->time_reference_samples;
    }
}

void carry_job::ixml(const source_chunk& c) {
    if (output.form.family != chunk_family::wav) {
        note(c, carry_action::dropped, carry_reason::container_cannot_hold);
        return;
    }
    if (!channels_change) {
        // Nothing in it changes; a document we cannot read goes as it is.
        copy(c);
        note(c, carry_action::kept);
        return;
    }
    ixml_result rewritten;
    std::uint16_t tracks_of_source = first.channels;
    if (sources.size() > 1) {
        std::vector<std::span<const std::uint8_t>> bodies;
        tracks_of_source = 0;
        for (const auto& s : sources) {
            const source_chunk* one = find(s, ixml_MARKER);
            if (!one || one->past_end || !has_body(*one)) {
                note(c, carry_action::dropped, carry_reason::not_in_every_source);
                return;
            }
            bodies.push_back(one->body);
            tracks_of_source = static_cast<std::uint16_t>(tracks_of_source + s.channels);
        }
        rewritten = ixml_for_join(bodies, output.file_uid);
    } else if (output.split_index != 0 && output.channels.size() == 1) {
        rewritten = ixml_for_split(c.body, {.source_channel = output.channels[0].channel,
                                            .file_index = output.split_index,
                                            .file_count = output.split_count,
                                            .file_uid = output.file_uid,
                                            .source_name = first.file_name,
                                            .output_name = output.file_name});
    } else {
        std::vector<std::uint16_t> order;
        for (const auto& origin : output.channels)
            order.push_back(origin.channel);
        rewritten = ixml_for_order(c.body, order);
    }
    if (rewritten.problem != ixml_problem::none) {
        carry_note& n = note(c, carry_action::dropped, carry_reason::damaged);
        n.ixml = rewritten.problem;
        return;
    }
    write(c, c.id, even_sized({rewritten.xml.begin(), rewritten.xml.end()}, '\n'));
    carry_note& n = note(c, carry_action::rewritten);
    n.tracks_kept = static_cast<std::uint16_t>(output.channels.size());
    n.tracks_of_source = tracks_of_source;
}

// Within a family: positions are frames, which no job changes, so every
// chunk goes as it stands; only the byte order of WAV's integer fields
// (RIFF and RIFX) and smpl's period at a new rate ask for new contents.
void carry_job::same_family(const source_chunk& c) {
    const bool new_period = is_id(c, smpl_MARKER) && output.rate_changed && output.rate_hz != 0;
    if (!swap && !new_period) {
        copy(c);
        note(c, carry_action::kept);
        return;
    }
    const chunk_byte_order from = first.form.order;
    const chunk_byte_order to = output.form.order;
    const bool known = is_id(c, cue_MARKER) || is_id(c, smpl_MARKER) || is_id(c, list_MARKER) ||
                       is_id(c, acid_MARKER);
    if (!known) {
        // A chunk of fields we do not know goes as the source holds it.
        copy(c);
        note(c, carry_action::kept);
        return;
    }
    std::optional<std::vector<std::uint8_t>> body;
    if (!has_body(c)) {
    } else if (is_id(c, cue_MARKER)) {
        if (const auto points = read_cue(c.body, from)) body = write_cue(*points, to);
    } else if (is_id(c, smpl_MARKER)) {
        if (auto fields = read_smpl(c.body, from)) {
            if (new_period) fields->sample_period_ns = sample_period_ns(output.rate_hz);
            body = write_smpl(*fields, to);
        }
    } else if (is_id(c, list_MARKER)) {
        if (auto list = read_list(c.body, from)) {
            if (same_id(list->type, adtl_MARKER))
                for (auto& item : list->items)
                    swap_adtl_item(item);
            body = write_list(*list, to);
        }
    } else {
        body = swap_fields(c.body, acid_widths, false);
    }
    if (!body) {
        note(c, carry_action::dropped, carry_reason::damaged);
        return;
    }
    write(c, c.id, std::move(*body));
    note(c, carry_action::rewritten);
}

void carry_job::build_aiff_markers() {
    aiff_markers built;
    std::vector<cue_point> points;
    std::vector<cue_label> labels;
    std::optional<smpl_fields> smpl;
    const source_chunk* inst = nullptr;
    for (const auto& c : first.chunks) {
        if (c.past_end || !has_body(c)) continue;
        if (is_id(c, cue_MARKER)) {
            if (auto read = read_cue(c.body, first.form.order)) {
                points = std::move(*read);
                if (!built.mark_at) built.mark_at = &c;
            }
        } else if (is_id(c, list_MARKER)) {
            const auto list = read_list(c.body, first.form.order);
            if (!list || !same_id(list->type, adtl_MARKER)) continue;
            const auto named = adtl_labels(*list, first.form.order);
            labels.insert(labels.end(), named.begin(), named.end());
        } else if (is_id(c, smpl_MARKER)) {
            smpl = read_smpl(c.body, first.form.order);
            if (smpl && !built.inst_at) built.inst_at = &c;
        } else if (is_id(c, inst_MARKER) && c.body.size() >= wav_inst_bytes) {
            inst = &c;
            if (!built.inst_at) built.inst_at = &c;
        }
    }
    const std::size_t cue_points = points.size();
    built.markers = markers_of_cues(std::move(points), labels, aiff_loop_markers);
    built.points_left_out = cue_points - built.markers.size();
    if (smpl || inst)
        built.inst = aiff_inst_of_wav(smpl ? &*smpl : nullptr,
                                      inst ? std::span<const std::uint8_t>(inst->body)
                                           : std::span<const std::uint8_t>(),
                                      built.markers);
    if (!built.mark_at && !built.markers.empty()) built.mark_at = built.inst_at;
    to_aiff_markers = std::move(built);
}

void carry_job::wav_to_aiff(const source_chunk& c) {
    if (!to_aiff_markers) build_aiff_markers();
    const aiff_markers& built = *to_aiff_markers;
    if (&c == built.mark_at) write(c, mark_MARKER, write_mark(built.markers));
    if (&c == built.inst_at && built.inst) write(c, aiff_inst_MARKER, write_aiff_inst(*built.inst));

    if (is_id(c, cue_MARKER) || is_id(c, inst_MARKER)) {
        const bool used =
            has_body(c) && (is_id(c, inst_MARKER) ? c.size >= wav_inst_bytes
                                                  : read_cue(c.body, first.form.order).has_value());
        const bool cut = used && is_id(c, cue_MARKER) && built.points_left_out > 0;
        carry_note& n = note(c, used ? carry_action::rewritten : carry_action::dropped,
                             !used ? carry_reason::damaged
                             : cut ? carry_reason::too_many_markers
                                   : carry_reason::none);
        if (cut) n.markers_dropped = static_cast<std::uint32_t>(built.points_left_out);
        return;
    }
    if (is_id(c, smpl_MARKER)) {
        const auto smpl = has_body(c) ? read_smpl(c.body, first.form.order) : std::nullopt;
        if (!smpl) {
            note(c, carry_action::dropped, carry_reason::damaged);
            return;
        }
        carry_note& n = note(c, carry_action::rewritten);
        for (const aiff_loop_fit fit : aiff_fit_of_loops(smpl->loops)) {
            if (fit == aiff_loop_fit::held) continue;
            ++n.loops_dropped;
            if (n.reason != carry_reason::none) continue;
            n.reason = fit == aiff_loop_fit::backward       ? carry_reason::backward_loop
                       : fit == aiff_loop_fit::type_unknown ? carry_reason::loop_type_unknown
                                                            : carry_reason::too_many_loops;
        }
        return;
    }
    if (is_id(c, wav_id3_MARKER) || is_id(c, id3_MARKER)) {
        copy(c, id3_MARKER);
        note(c, carry_action::kept);
        return;
    }
    if (is_id(c, list_MARKER)) {
        const auto list = has_body(c) ? read_list(c.body, first.form.order) : std::nullopt;
        if (!list) {
            note(c, carry_action::dropped, carry_reason::damaged);
            return;
        }
        if (same_id(list->type, info_MARKER)) {
            // A list none of whose texts AIFF holds (ffmpeg's ISFT alone)
            // is dropped whole, not said to be rewritten into nothing.
            const bool any_held =
                std::any_of(list->items.begin(), list->items.end(),
                            [](const list_item& item) { return aiff_text_id(item.id) != nullptr; });
            if (!any_held) {
                note(c, carry_action::dropped, carry_reason::container_cannot_hold);
                return;
            }
            note(c, carry_action::rewritten);
            for (const auto& item : list->items) {
                const char* aiff_id = aiff_text_id(item.id);
                if (!aiff_id) {
                    item_dropped(c, item.id, carry_reason::container_cannot_hold);
                    continue;
                }
                const std::string text = text_of(item.body);
                write(c, aiff_id, std::vector<std::uint8_t>(text.begin(), text.end()));
            }
            return;
        }
        if (same_id(list->type, adtl_MARKER)) {
            // Its labels are the markers' names; notes and texts have no place.
            note(c, carry_action::rewritten);
            for (const auto& item : list->items)
                if (!same_id(item.id, labl_MARKER))
                    item_dropped(c, item.id, carry_reason::container_cannot_hold);
            return;
        }
        note(c, carry_action::dropped, carry_reason::container_cannot_hold);
        return;
    }
    if (wav_only(c.id)) {
        note(c, carry_action::dropped, carry_reason::container_cannot_hold);
        return;
    }
    copy(c);
    note(c, carry_action::kept);
}

void carry_job::build_info() {
    info_built = true;
    std::vector<aiff_text_chunk> texts;
    for (const auto& c : first.chunks) {
        if (c.past_end || !has_body(c)) continue;
        auto read = read_aiff_text(c.id, c.body);
        if (!read) continue;
        if (!info_at) info_at = &c;
        aiff_text_chunk text;
        set_id(text.id, c.id);
        text.texts = std::move(*read);
        texts.push_back(std::move(text));
    }
    info = info_of_aiff_texts(texts);
}

void carry_job::aiff_to_wav(const source_chunk& c) {
    if (is_id(c, mark_MARKER)) {
        const auto markers = has_body(c) ? read_mark(c.body) : std::nullopt;
        if (!markers) {
            note(c, carry_action::dropped, carry_reason::damaged);
            return;
        }
        // The unnamed markers an INST loop begins or ends at stand for the
        // loop, which smpl states by frames: no cue points of their own, so
        // that WAV to AIFF and back gives the cue list it began with.
        std::vector<std::uint16_t> loop_markers;
        if (const source_chunk* inst_chunk = find(first, aiff_inst_MARKER);
            inst_chunk && !inst_chunk->past_end && has_body(*inst_chunk))
            if (const auto inst = read_aiff_inst(inst_chunk->body))
                loop_markers = loop_marker_ids(*inst);
        const cues_of_markers cues =
            cues_of_aiff_markers(*markers, loop_markers, output.form.order);
        write(c, cue_MARKER, write_cue(cues.points, output.form.order));
        if (!cues.labels.items.empty())
            write(c, list_MARKER, write_list(cues.labels, output.form.order));
        note(c, carry_action::rewritten);
        return;
    }
    if (is_id(c, aiff_inst_MARKER)) {
        const auto inst = has_body(c) ? read_aiff_inst(c.body) : std::nullopt;
        if (!inst) {
            note(c, carry_action::dropped, carry_reason::damaged);
            return;
        }
        std::vector<aiff_marker> markers;
        if (const source_chunk* mark = find(first, mark_MARKER);
            mark && !mark->past_end && has_body(*mark))
            if (auto read = read_mark(mark->body)) markers = std::move(*read);
        const smpl_of_aiff mapped = smpl_of_aiff_inst(*inst, markers, output.rate_hz);
        write(c, smpl_MARKER, write_smpl(mapped.smpl, output.form.order));
        carry_note& n = note(c, carry_action::rewritten,
                             mapped.loops_dropped ? carry_reason::damaged : carry_reason::none);
        n.loops_dropped = mapped.loops_dropped;
        return;
    }
    if (is_aiff_text(c.id)) {
        if (!info_built) build_info();
        if (&c == info_at && !info.items.empty())
            write(c, list_MARKER, write_list(info, output.form.order));
        const bool read = has_body(c) && read_aiff_text(c.id, c.body).has_value();
        note(c, read ? carry_action::rewritten : carry_action::dropped,
             read ? carry_reason::none : carry_reason::damaged);
        return;
    }
    copy(c);
    note(c, carry_action::kept);
}

void carry_job::run() {
    mark_time_references();
    for (const auto& c : first.chunks) {
        if (const layout_rule* rule = layout_rule_of(c.id)) {
            layout(c, *rule);
            continue;
        }
        if (c.past_end) {
            // Copied short it would take the next chunk's header for its own.
            note(c, carry_action::dropped, carry_reason::runs_past_end);
            continue;
        }
        if (first.form.family == chunk_family::wav && is_id(c, bext_MARKER))
            bext(c);
        else if (first.form.family == chunk_family::wav && is_id(c, ixml_MARKER))
            ixml(c);
        else if (to_aiff)
            wav_to_aiff(c);
        else if (to_wav)
            aiff_to_wav(c);
        else
            same_family(c);
    }
}

} // namespace

bool carry_needs_body(const char (&id)[4], chunk_form from, chunk_form to) {
    if (const layout_rule* rule = layout_rule_of(id))
        return rule->kept != layout_kept::never && from.order != to.order;
    if (from.family == chunk_family::wav) {
        if (same_id(id, bext_MARKER) || same_id(id, ixml_MARKER) || same_id(id, smpl_MARKER) ||
            same_id(id, list_MARKER))
            return true;
        if (same_id(id, cue_MARKER) || same_id(id, acid_MARKER))
            return from.order != to.order || from.family != to.family;
        return same_id(id, inst_MARKER) && to.family == chunk_family::aiff;
    }
    if (to.family != chunk_family::wav) return false;
    return same_id(id, mark_MARKER) || same_id(id, aiff_inst_MARKER) || is_aiff_text(id);
}

bool written_anew(const char (&id)[4]) {
    const layout_rule* rule = layout_rule_of(id);
    return rule != nullptr && rule->kept == layout_kept::never;
}

carried_chunks carry_chunks(std::span<const carry_source> sources, const carry_output& output) {
    if (sources.empty()) return {};
    carry_job job(sources, output);
    job.run();
    return std::move(job.result);
}

} // namespace sonmira
