#include "entry_plan.h"

#include <algorithm>

namespace sonmira {

namespace {

// What every output of an entry states besides its size.
output_format output_format_of(const conversion& how, const channel_plan& plan) {
    output_format format;
    format.type = how.dst_container;
    format.sample_rate_hz = how.rate_hz;
    format.channels = plan.out_channels.at(0);
    format.sample = how.src_format;
    format.sample.coding = how.dst_coding;
    format.sample.order = how.dst_order;
    return format;
}

std::shared_ptr<const entry_shape> shape_for(const conversion& how, std::uint16_t found_channels,
                                             const std::shared_ptr<const entry_shape>& like) {
    if (like && like->found_channels == found_channels && like->how == how) return like;
    auto shape = std::make_shared<entry_shape>();
    shape->how = how;
    shape->found_channels = found_channels;
    shape->motion = motion_of(how, found_channels);
    if (!shape->motion.pattern) shape->map.emplace(map_of(how, shape->motion.plan));
    shape->permutation.emplace(shape->motion.pattern.value_or("1"));
    shape->format = output_format_of(how, shape->motion.plan);
    for (std::size_t i = 0; i < shape->motion.plan.in_channels.size(); ++i)
        shape->source_frame_bytes.push_back(source_frame_bytes(how, shape->motion.plan, i));
    return shape;
}

// Each source's data cut to the frames the conversion takes, where it
// holds as many: whole frames, so that every output's header states them,
// and nothing is missing. One that holds fewer keeps what its header
// states, which says how far it was cut short.
void take_frame_limit(std::span<source_data> data, const conversion& how,
                      const entry_shape& shape) {
    if (!how.frame_limit) return;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::int64_t frame = shape.source_frame_bytes.at(i);
        if (*how.frame_limit > unknown_size / frame) continue; // more than any source holds
        const std::int64_t limit = *how.frame_limit * frame;
        if (limit > data[i].length) continue;
        data[i].length = limit;
        data[i].stated_length = limit;
    }
}

} // namespace

entry_plan plan_entry(const conversion& how, std::span<source_data> data,
                      const std::shared_ptr<const entry_shape>& like) {
    entry_plan plan;
    plan.shape = shape_for(how, data.empty() ? 0 : data[0].channels, like);
    const entry_shape& shape = *plan.shape;
    take_frame_limit(data, how, shape);

    // The bytes of each source's data that go to the outputs: its whole frames.
    std::vector<std::int64_t> whole(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::int64_t frame = shape.source_frame_bytes.at(i);
        whole[i] = frame > 0 ? data[i].length / frame * frame : 0;
        plan.input_bytes = std::max(plan.input_bytes, whole[i]);
        plan.length_known = plan.length_known && data[i].length_known;
    }
    std::vector<planned_source> sources(data.size());
    bool any = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i].length_known) sources[i].partial_frame_bytes = data[i].length - whole[i];
        if (data.size() > 1) sources[i].padding_bytes = plan.input_bytes - whole[i];
        any = any || sources[i].partial_frame_bytes != 0 || sources[i].padding_bytes != 0;
    }
    if (any) plan.sources = std::move(sources);
    plan.output_bytes = plan.length_known ? output_bytes_of(how, shape.motion, plan.input_bytes)
                                          : unknown_data_bytes;
    plan.format = planned_output_format(shape.format, plan.output_bytes);
    plan.header_bytes = output_header_bytes(plan.format, plan.output_bytes);
    return plan;
}

} // namespace sonmira
