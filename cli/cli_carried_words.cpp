/*
 * Turns the notes on carried chunks into the tail of a status line. carried_words asks
 * output_words for one phrase per output; that groups the notes by action, taking each name from
 * chunk_name and its bracketed facts from detail_words. A phrase is either empty or starts with ";
 * ", so a caller can append it as it is. The output-by-output form also relies on that start,
 * because it swaps the semicolon for a name and a colon.
 */
#include "cli_carried_words.h"

#include "cli_quote.h"

#include <cstdio>
#include <cstring>

namespace sonmira {

namespace {

std::string id_text(const char (&id)[4]) {
    // The four bytes have no terminator, so the length must be passed. Padding then goes from the
    // end only: "fmt " becomes "fmt", and four zero bytes give an empty text.
    std::string text(id, 4);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// "LIST" says nothing to a user; its list type does ("INFO", "adtl").
std::string chunk_name(const carry_note& note) {
    std::string name =
        note.list_type[0] != '\0' ? id_text(note.list_type) : id_text(note.id);
    // A zero first byte means that the note names no single item. Otherwise the item follows its
    // list, as in "adtl labl".
    if (note.item_id[0] != '\0') {
        name += ' ';
        name += id_text(note.item_id);
    }
    return name;
}

// The time a bext TimeReference stands for, as editors show it: hours since
// midnight, to a tenth of a second.
std::string time_words(std::uint64_t samples, std::uint32_t rate_hz) {
    // Without a rate the count is shown raw, which also keeps the division below from dividing by
    // zero.
    if (rate_hz == 0) return std::to_string(samples) + " samples";
    // Whole tenths, rounded down. 2189865600 samples at 48000 Hz are 456222 tenths: 12 hours, 40
    // minutes, 22 seconds and 2 tenths, shown as "12:40:22.2". Hours do not wrap at 24.
    const std::uint64_t tenths = samples * 10 / rate_hz;
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%llu",
                  static_cast<unsigned long long>(tenths / 36000),
                  static_cast<unsigned long long>(tenths / 600 % 60),
                  static_cast<unsigned long long>(tenths / 10 % 60),
                  static_cast<unsigned long long>(tenths % 10));
    return text;
}

std::string reason_words(const carry_note& note, container into) {
    switch (note.reason) {
    case carry_reason::none: return {};
    case carry_reason::channels_change: return "channels changed";
    case carry_reason::container_cannot_hold: return into == container::aiff ? "AIFF has no place for it" : "WAV has no place for it";
    case carry_reason::runs_past_end: return "runs past the end of the file";
    case carry_reason::damaged: return "damaged";
    case carry_reason::backward_loop: return "backward loops";
    case carry_reason::samples_changed: return "samples changed";
    case carry_reason::too_many_loops: return "AIFF holds two loops";
    case carry_reason::loop_type_unknown: return "a loop type AIFF cannot state";
    case carry_reason::not_in_every_source: return "not in every source";
    case carry_reason::too_large: return "too large to carry";
    case carry_reason::too_many_markers: return "more than AIFF's MARK can count";
    }
    // Reached only by a value that no case names; it then adds no reason.
    return {};
}

// The facts a chunk's name is shown with. (Appended piece by piece: GCC 12
// warns wrongly about a chain of +.)
std::string detail_words(const carry_note& note, container into) {
    std::string detail;
    if (std::memcmp(note.id, "bext", 4) == 0 && note.action != carry_action::dropped) {
        detail = "time ";
        detail += time_words(note.time_reference_samples, note.rate_hz);
    }
    if (note.tracks_of_source > 0 && note.action != carry_action::dropped) {
        detail = std::to_string(note.tracks_kept);
        detail += " of ";
        detail += std::to_string(note.tracks_of_source);
        detail += " tracks";
    }
    // A count ends in a colon because the reason is appended right after it: one dropped loop with
    // too_many_loops reads " (1 loop: AIFF holds two loops)". Where both counts are set, only the
    // cue points are told.
    if (note.markers_dropped > 0) {
        if (!detail.empty()) detail += "; ";
        detail += std::to_string(note.markers_dropped);
        detail += note.markers_dropped == 1 ? " cue point left out: " : " cue points left out: ";
    } else if (note.loops_dropped > 0) {
        if (!detail.empty()) detail += "; ";
        detail += std::to_string(note.loops_dropped);
        detail += note.loops_dropped == 1 ? " loop: " : " loops: ";
    } else if (!detail.empty() && note.reason != carry_reason::none) {
        detail += "; ";
    }
    detail += reason_words(note, into);
    // Nothing to tell means no brackets at all, so the bare chunk name stands in the list.
    if (detail.empty()) return {};
    std::string words = " (";
    words += detail;
    words += ')';
    return words;
}

std::string output_words(const carried_chunks& chunks, container into) {
    std::string words;
    // The outer loop fixes the order as kept, rewritten, dropped, whatever order the notes come
    // in. Within a group the notes keep their own order.
    for (const carry_action action :
         {carry_action::kept, carry_action::rewritten, carry_action::dropped}) {
        std::string listed;
        for (const carry_note& note : chunks.notes) {
            if (note.action != action) continue;
            if (!listed.empty()) listed += ", ";
            listed += chunk_name(note);
            listed += detail_words(note, into);
        }
        if (listed.empty()) continue;
        words += action == carry_action::kept        ? "; keeps "
                 : action == carry_action::rewritten ? "; rewrites "
                                                     : "; drops ";
        words += listed;
    }
    if (chunks.time_references_differ)
        words += "; the sources' bext time references differ: the first's is taken";
    return words;
}

} // namespace

std::string carried_words(const std::vector<carried_chunks>& carried,
                          std::span<const std::string> outputs, container into) {
    // This return must come first: with no outputs the loop below would leave alike true and
    // front() would be called on an empty vector.
    if (carried.empty()) return {};
    std::vector<std::string> each;
    for (const carried_chunks& chunks : carried) each.push_back(output_words(chunks, into));
    bool alike = true;
    // The finished words are compared, not the chunks, so outputs that differ only in something
    // the words leave out still count as alike.
    for (const std::string& words : each) alike = alike && words == each.front();
    if (alike) return each.front();
    std::string words;
    for (std::size_t k = 0; k < each.size() && k < outputs.size(); ++k)
        if (!each[k].empty()) {
            words += "; ";
            words += shown_name(outputs[k]);
            words += ':';
            // Drops the leading semicolon and keeps the space after it: "; keeps INFO" for a.wav
            // becomes "; a.wav: keeps INFO".
            words += each[k].substr(1);
        }
    return words;
}

} // namespace sonmira
