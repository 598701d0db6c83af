/*
 * Answers which output settings fit a source, from fixed tables and without any changing state.
 * The layout checks search the same lists that allowed_layouts hands out, so a list and its check
 * cannot disagree. The overloads with a channel count settle only a source of more than two
 * channels and no layout, and pass the rest on. The container functions map a container to its
 * byte order and extension, and a file name back to a container.
 */
#include "interlocks.h"

#include "path_names.h"

#include <algorithm>
#include <cctype>

namespace sonmira {

namespace {

using enum output_layout;
constexpr output_layout after_mono[] = {mono};
constexpr output_layout after_dual_mono[] = {stereo_lr};
constexpr output_layout after_stereo[] = {dual_mono, stereo_lr, stereo_rl};
constexpr output_layout after_none[] = {mono, dual_mono, stereo_lr, stereo_rl};

} // namespace

std::span<const output_layout> allowed_layouts(std::optional<source_layout> source) {
    if (!source) return after_none;
    switch (*source) {
    case source_layout::mono:
        return after_mono;
    case source_layout::dual_mono:
        return after_dual_mono;
    case source_layout::stereo:
        return after_stereo;
    }
    // Reached only by a value that none of the cases names; it is treated as no layout.
    return after_none;
}

std::span<const output_layout> allowed_layouts(std::optional<source_layout> source,
                                               std::uint16_t channels) {
    // Static, because the span returned points into this array after the call has ended.
    static constexpr output_layout after_many[] = {dual_mono, stereo_lr};
    // A chosen layout outranks the count: stereo with 6 channels still gets the stereo list.
    // Without a layout, 6 channels get this list, while 0, 1 or 2 leave all four open.
    if (!source && channels > 2) return after_many;
    return allowed_layouts(source);
}

bool layout_allowed(std::optional<source_layout> source, std::uint16_t channels,
                    output_layout output) {
    const std::span<const output_layout> allowed = allowed_layouts(source, channels);
    return std::find(allowed.begin(), allowed.end(), output) != allowed.end();
}

bool layout_allowed(std::optional<source_layout> source, output_layout output) {
    const std::span<const output_layout> allowed = allowed_layouts(source);
    return std::find(allowed.begin(), allowed.end(), output) != allowed.end();
}

std::optional<output_layout> default_layout(std::optional<source_layout> source) {
    if (!source) return std::nullopt;
    // Each default must stay in the list allowed_layouts gives for the same source, or the
    // preselected layout would be refused by layout_allowed.
    return *source == source_layout::mono ? mono : stereo_lr;
}

std::optional<output_layout> default_layout(std::optional<source_layout> source,
                                            std::uint16_t channels) {
    if (!source && channels > 2) return stereo_lr;
    return default_layout(source);
}

std::optional<byte_order> fixed_order(container output) {
    switch (output) {
    case container::wav:
        return byte_order::little;
    case container::aiff:
    case container::au:
        return byte_order::big;
    case container::raw:
        break;
    }
    return std::nullopt;
}

std::optional<byte_order> default_order(container output, std::optional<byte_order> source) {
    // A raw output of a source with unknown order gets none; a WAV output gets little-endian even
    // from a big-endian source.
    return output == container::raw ? source : fixed_order(output);
}

std::string default_extension(std::optional<container> output) {
    if (output == container::wav) return ".wav";
    if (output == container::aiff) return ".aif";
    return ".pcm";
}

std::optional<container> container_of_name(std::string_view file_name) {
    struct named {
        std::string_view extension;
        container type;
    };
    static constexpr named extensions[] = {
        {"wav", container::wav},   {"wave", container::wav}, {"bwf", container::wav},
        {"rf64", container::wav},  {"aif", container::aiff}, {"aiff", container::aiff},
        {"aifc", container::aiff}, {"pcm", container::raw},  {"raw", container::raw},
        {"au", container::au},     {"snd", container::au},
    };
    // ".wav" alone is a hidden file's whole name, not an extension.
    const std::string_view extension = extension_of(file_name_of(file_name));
    if (extension.empty()) return std::nullopt;
    for (const named& n : extensions) {
        // The form with both ends also compares lengths, so "wav" does not match "wave". Only the
        // name's letters are lowered, so the table's entries must be lower case. The cast keeps a
        // negative char away from tolower, where it would be undefined.
        const bool same = std::equal(
            extension.begin(), extension.end(), n.extension.begin(), n.extension.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        if (same) return n.type;
    }
    return std::nullopt;
}

} // namespace sonmira
