/*
 * Turns the bodies of WAV cue, AIFF MARK and adtl chunks into plain structs and back, and converts
 * one kind of marker into the other. Towards AIFF, the points from read_cue and the names from
 * adtl_labels meet in markers_of_cues, whose result suits write_mark. Towards WAV, read_mark's
 * markers go through cues_of_aiff_markers, which yields points for write_cue and a ready list of
 * labels. The functions share no state, and the readers report a short body as nullopt rather than
 * by throwing.
 */
#include "cue_chunks.h"

#include "chunk_fields.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace sonmira {

std::optional<std::vector<cue_point>> read_cue(std::span<const std::uint8_t> body,
                                               chunk_byte_order order) {
    field_reader r(body, order);
    const std::uint32_t count = r.u32();
    // Dividing avoids the overflow that count * 24 could have in 32 bits, and it bounds the
    // allocation below by the body's real size. With 48 bytes left a count of 2 passes and 3 is
    // refused; bytes beyond the counted points are ignored.
    if (!r.ok() || r.left() / 24 < count) return std::nullopt;
    std::vector<cue_point> points(count);
    for (auto& p : points) {
        p.id = r.u32();
        p.position = r.u32();
        std::memcpy(p.chunk, r.bytes(4).data(), 4);
        p.chunk_start = r.u32();
        p.block_start = r.u32();
        p.sample_offset = r.u32();
    }
    return points;
}

std::vector<std::uint8_t> write_cue(const std::vector<cue_point>& points, chunk_byte_order order) {
    field_writer w(order);
    w.u32(static_cast<std::uint32_t>(points.size()));
    for (const auto& p : points) {
        w.u32(p.id);
        // Writes the resolved frame, not the stored position: a point read with position 0 and
        // sample offset 500 goes out with 500 in both fields.
        w.u32(p.frame());
        w.id(p.chunk);
        w.u32(p.chunk_start);
        w.u32(p.block_start);
        w.u32(p.sample_offset);
    }
    return w.take();
}

std::optional<std::vector<aiff_marker>> read_mark(std::span<const std::uint8_t> body) {
    field_reader r(body, chunk_byte_order::big_endian);
    const std::uint16_t count = r.u16();
    std::vector<aiff_marker> markers(count);
    for (auto& m : markers) {
        m.id = r.u16();
        m.frame = r.u32();
        const std::uint8_t length = r.u8();
        const auto name = r.bytes(length);
        m.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
        // The count byte and the name together take an even length, so an even name has a pad byte
        // after it: 4 characters make 1 + 4 = 5, and one byte is skipped.
        if ((length & 1) == 0) r.skip(1);
    }
    if (!r.ok()) return std::nullopt;
    return markers;
}

std::vector<std::uint8_t> write_mark(const std::vector<aiff_marker>& markers) {
    field_writer w(chunk_byte_order::big_endian);
    w.u16(static_cast<std::uint16_t>(markers.size()));
    for (const auto& m : markers) {
        w.u16(m.id);
        w.u32(m.frame);
        // The length has to fit the single count byte, so a name of 300 bytes keeps its first 255.
        const std::size_t length = std::min<std::size_t>(m.name.size(), 255);
        w.u8(static_cast<std::uint8_t>(length));
        w.text(std::string_view(m.name).substr(0, length));
        w.pad_to_even();
    }
    return w.take();
}

// adtl's integers: labl and note start with the cue point's id; ltxt with
// the id, a sample length, a purpose (4 characters) and four 16-bit codes.
void swap_adtl_item(list_item& item) {
    static constexpr std::size_t id_width[] = {4};
    // The purpose is listed as four widths of 1, which keeps its characters in place while the
    // numbers around them are reversed.
    static constexpr std::size_t ltxt_widths[] = {4, 4, 1, 1, 1, 1, 2, 2, 2, 2};
    std::span<const std::size_t> widths = id_width;
    if (same_id(item.id, ltxt_MARKER))
        widths = ltxt_widths;
    else if (!same_id(item.id, labl_MARKER) && !same_id(item.id, note_MARKER))
        return;
    // Comes to 4 bytes for labl and note and 20 for ltxt; the text behind them has no byte order
    // and stays untouched.
    std::size_t fixed = 0;
    for (std::size_t w : widths)
        fixed += w;
    if (item.body.size() < fixed) return;
    const auto swapped = swap_fields(std::span(item.body).first(fixed), widths, false);
    std::copy(swapped->begin(), swapped->end(), item.body.begin());
}

std::vector<cue_label> adtl_labels(const list_fields& adtl, chunk_byte_order order) {
    std::vector<cue_label> labels;
    for (const auto& item : adtl.items) {
        if (!same_id(item.id, labl_MARKER) || item.body.size() < 4) continue;
        field_reader r(item.body, order);
        const std::uint32_t id = r.u32();
        labels.push_back({.cue_id = id, .text = text_of(r.bytes(r.left()))});
    }
    return labels;
}

std::vector<aiff_marker> markers_of_cues(std::vector<cue_point> points,
                                         std::span<const cue_label> labels,
                                         std::uint16_t ids_kept_free) {
    // MARK counts its markers in 16 bits.
    if (points.size() > 0xFFFFu - ids_kept_free) points.resize(0xFFFFu - ids_kept_free);
    // Marker ids are 16 bits above 0: cue ids that are not (or leave no
    // room for the caller's markers) are renumbered. (Sorted, not compared
    // pair by pair: a list of tens of thousands of points is read at once.)
    std::vector<std::uint32_t> ids;
    ids.reserve(points.size());
    for (const cue_point& point : points) ids.push_back(point.id);
    std::sort(ids.begin(), ids.end());
    // Once sorted, the first and last id settle the range and equal ids stand side by side. With 2
    // ids kept free the highest usable one is 65533.
    const bool ids_fit = (ids.empty() || (ids.front() >= 1 && ids.back() <= 0xFFFFu - ids_kept_free)) &&
                         std::adjacent_find(ids.begin(), ids.end()) == ids.end();
    // Each id's last label names it.
    std::unordered_map<std::uint32_t, const std::string*> names;
    // The map points into the caller's labels instead of copying their text.
    for (const auto& label : labels) names[label.cue_id] = &label.text;
    std::vector<aiff_marker> markers;
    markers.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        aiff_marker m;
        m.id = static_cast<std::uint16_t>(ids_fit ? points[i].id : i + 1);
        m.frame = points[i].frame();
        // Looked up by the cue's own id, not m.id, so names still follow their points after
        // renumbering.
        if (const auto named = names.find(points[i].id); named != names.end()) m.name = *named->second;
        markers.push_back(std::move(m));
    }
    return markers;
}

cues_of_markers cues_of_aiff_markers(std::span<const aiff_marker> markers,
                                     std::span<const std::uint16_t> left_out,
                                     chunk_byte_order order) {
    cues_of_markers cues;
    set_id(cues.labels.type, adtl_MARKER);
    for (const auto& m : markers) {
        if (m.name.empty() && std::find(left_out.begin(), left_out.end(), m.id) != left_out.end())
            continue;
        // The frame goes into both fields, so readers of either one find it.
        cues.points.push_back({.id = m.id, .position = m.frame, .sample_offset = m.frame});
        if (m.name.empty()) continue;
        field_writer label(order);
        label.u32(m.id);
        label.text(m.name);
        label.u8(0);
        list_item item;
        set_id(item.id, labl_MARKER);
        item.body = label.take();
        cues.labels.items.push_back(std::move(item));
    }
    return cues;
}

} // namespace sonmira
