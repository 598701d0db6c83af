/*
 * Translates between the entry numbers of the window's lists and the engine's values, in both
 * directions, through one constant table per list. at() reads a table by entry number and
 * entry_in() searches it for a value, so the two directions for a list cannot disagree. "No
 * selection" is -1 on the window's side and an empty optional on the engine's. request_for() puts
 * a whole run_settings through these lookups and passes unset choices on as empty.
 */
#include "selections.h"

#include <array>

#ifndef SONMIRA_VERSION
// Must be a string literal: request_for() joins it to "sonmira " by literal concatenation.
#define SONMIRA_VERSION "unknown"
#endif

namespace sonmira {

namespace {

// The position of a value is its entry number, so each table must keep the order of the captions
// in the window's list. Reordering one side alone would make a selection mean another format.
constexpr std::array containers = {container::raw, container::wav, container::aiff};
constexpr std::array source_layouts = {source_layout::mono, source_layout::dual_mono,
                                       source_layout::stereo};
constexpr std::array output_layouts = {output_layout::mono, output_layout::dual_mono,
                                       output_layout::stereo_lr, output_layout::stereo_rl};
constexpr std::array byte_orders = {byte_order::big, byte_order::little};
constexpr std::array<std::uint16_t, 2> bit_widths = {16, 24};
constexpr std::array<std::int64_t, 2> listed_rates_hz = {44100, 48000};

template <typename T, std::size_t N>
std::optional<T> at(const std::array<T, N>& items, int entry) {
    // Entry 2 of containers gives aiff, while -1 and 3 both give nullopt.
    if (entry < 0 || static_cast<std::size_t>(entry) >= N) return std::nullopt;
    return items[static_cast<std::size_t>(entry)];
}

template <typename T, std::size_t N>
int entry_in(const std::array<T, N>& items, std::optional<T> value) {
    if (!value) return -1;
    for (std::size_t i = 0; i < N; ++i)
        if (items[i] == *value) return static_cast<int>(i);
    return -1;
}

} // namespace

std::optional<container> container_at(int entry) { return at(containers, entry); }
int entry_of(std::optional<container> value) { return entry_in(containers, value); }
std::optional<source_layout> source_layout_at(int entry) { return at(source_layouts, entry); }
int entry_of(std::optional<source_layout> value) { return entry_in(source_layouts, value); }
std::optional<output_layout> output_layout_at(int entry) { return at(output_layouts, entry); }
int entry_of(std::optional<output_layout> value) { return entry_in(output_layouts, value); }
std::optional<byte_order> byte_order_at(int entry) { return at(byte_orders, entry); }
int entry_of(std::optional<byte_order> value) { return entry_in(byte_orders, value); }
std::optional<std::uint16_t> bits_at(int entry) { return at(bit_widths, entry); }
int bits_entry_of(std::optional<std::uint16_t> bits) { return entry_in(bit_widths, bits); }
// 44100 gives 0 and 48000 gives 1; 96000 is not listed and gives -1.
int rate_entry_of(std::int64_t rate_hz) {
    return entry_in(listed_rates_hz, std::optional<std::int64_t>(rate_hz));
}

// The box holds whatever was chosen or typed; a typed rate counts as the
// user wrote it, so a header can state a rate the list lacks.
std::optional<std::int32_t> rate_of_box(const std::string& text) {
    return rate_from_text(text);
}

conversion_request request_for(const run_settings& settings) {
    conversion_request request;
    request.src_container = container_at(settings.src_type);
    request.bits = bits_at(settings.bitrate);
    request.src_layout = source_layout_at(settings.src_most);
    request.src_order = byte_order_at(settings.src_byteord);
    request.dst_container = container_at(settings.dst_type);
    request.dst_layout = output_layout_at(settings.dst_most);
    request.dst_order = byte_order_at(settings.dst_byteord);
    request.rate_hz = rate_of_box(settings.dst_srate);
    // What a source carries goes into its outputs; the window has no
    // setting for it. Its history line names the window.
    request.program = "sonmira " SONMIRA_VERSION;
    return request;
}

} // namespace sonmira
