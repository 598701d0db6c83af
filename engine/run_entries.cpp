#include "run_entries.h"

#include "block_transfer.h"
#include "conv_job.h"
#include "output_file.h"
#include "output_place.h"
#include "path_names.h"
#include "run_events.h"
#include "sonmira_error.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace sonmira {

namespace {

using file_id = file_stream::file_identity;
struct file_id_hash {
    std::size_t operator()(const file_id& id) const {
        return std::hash<std::uint64_t>()(id.device * 0x9E3779B97F4A7C15ull ^ id.inode);
    }
};

file_id id_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// An output's look-up, kept for the whole check in the few fields the
// check asks of it rather than a whole stat per output name.
struct output_seen {
    bool looked = false; // not looked up yet, or refused
    output_target target = output_target::file;
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    file_id id{};

    output_seen() = default;
    explicit output_seen(const output_lookup& lookup) : looked(true), target(lookup.target) {
        if (!lookup.found) return;
        exists = true;
        mode = lookup.found->st_mode;
        owner = lookup.found->st_uid;
        id = id_of(*lookup.found);
    }
    std::optional<struct stat> found() const {
        if (!exists) return std::nullopt;
        struct stat st {};
        st.st_mode = mode;
        st.st_uid = owner;
        st.st_dev = static_cast<dev_t>(id.device);
        st.st_ino = static_cast<ino_t>(id.inode);
        return st;
    }
};

// Two spellings of one name ("out//a.wav", "link-to-out/a.wav") are one
// output even before the file exists. Resolving a directory costs a system
// call per component, so each directory is resolved once per run.
class output_names_seen {
public:
    // An output's name as its resolved directory (by number) and its own
    // name, which points into `path`: the check keeps one per output, so it
    // copies no name.
    struct key {
        std::size_t directory = 0;
        std::string_view name;
        bool operator==(const key&) const = default;
    };
    struct key_hash {
        std::size_t operator()(const key& k) const {
            return std::hash<std::string_view>()(k.name) ^ (k.directory * 0x9E3779B97F4A7C15ull);
        }
    };

    key normal(const std::string& path) {
        const std::string directory = std::filesystem::path(path).parent_path().string();
        auto known = directories_.find(directory);
        if (known == directories_.end()) {
            std::error_code error;
            const std::filesystem::path resolved =
                std::filesystem::weakly_canonical(directory.empty() ? "." : directory, error);
            const std::string place =
                (error ? std::filesystem::path(directory).lexically_normal() : resolved).string();
            const std::size_t number = resolved_.emplace(place, resolved_.size()).first->second;
            known = directories_.emplace(directory, number).first;
        }
        return {known->second, file_name_of(path)};
    }

private:
    std::unordered_map<std::string, std::size_t> directories_; // as given
    std::unordered_map<std::string, std::size_t> resolved_;
};

// How many sources the check holds open for the run, which then opens
// them no second time: the first entries of the list, a quarter of the
// descriptors this process may have, so that outputs and whatever else the
// process opens keep room, and never more than a thousand or so however
// high the limit, so that a long list holds no more than a short one does.
std::size_t sources_held_at_most() {
    constexpr rlim_t most = 1024;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    return static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur / 4, most));
}

// Lets go of what an entry's check holds open.
std::size_t release_held(run_entry& entry) {
    std::size_t released = 0;
    for (source_data& data : entry.data)
        if (data.opened) {
            data.opened.reset();
            ++released;
        }
    return released;
}

scan_progress progress_of(const source_reading_options& reading, const std::string& path) {
    if (!reading.progress) return {};
    return [&reading, &path](std::int64_t done, std::int64_t total) {
        reading.progress(path, done, total);
    };
}

// The source's data as the entry takes it, from a reading made before when
// the file is unchanged since and that reading looked at its header as far
// as the entry needs.
source_data locate_known(file_stream& source, const conversion& how, std::size_t index,
                         const std::string& path, const source_reading_options& reading) {
    const container in = container_of_source(how, index);
    const source_reading* known = nullptr;
    source_reading fresh;
    if (reading.known != nullptr) {
        const auto found = reading.known->find(path);
        if (found != reading.known->end() && found->second.state == state_of(source) &&
            (found->second.header_read || in == container::raw))
            known = &found->second;
    }
    if (known == nullptr) {
        fresh = read_source(source, in, progress_of(reading, path));
        if (reading.known != nullptr && reading.keep_readings) {
            known = &reading.known->insert_or_assign(path, std::move(fresh)).first->second;
        } else {
            known = &fresh;
        }
    }
    source_data data = locate_source_data(*known, in, path);
    if (reading.known != nullptr && !reading.keep_readings) reading.known->erase(path);
    if (in == container::raw) skip_leading_bytes(data, how.skip_bytes, path);
    return data;
}

// The channels of one file play at one rate: a group whose headers state
// two would play a channel at the wrong speed, unless the user named the
// rate to write.
void check_group_rates(const run_entry& entry) {
    if (entry.how->rate_as_given) return;
    const source_data& first = entry.data[0];
    for (std::size_t i = 1; i < entry.data.size(); ++i) {
        const source_data& other = entry.data[i];
        if (first.has_header && other.has_header && first.sample_rate_hz != other.sample_rate_hz)
            throw sonmira_error(error_kind::rates_differ, entry.sources[0], 0, entry.sources[i]);
    }
}

// Where a setting overrides what a source's header states. A byte has no
// order to override, and a raw output states no rate.
std::vector<header_overridden> overridden_of(const run_entry& entry) {
    std::vector<header_overridden> found;
    for (std::size_t i = 0; i < entry.data.size(); ++i) {
        const source_data& data = entry.data[i];
        if (!data.has_header) continue;
        const byte_order taken = order_of_source(entry.how, i);
        if (data.format.bits > 8 && taken != data.format.order)
            found.push_back({.source = i,
                             .fact = overridden_fact::byte_order,
                             .stated_order = data.format.order});
        if (entry.how->dst_container != container::raw && entry.how->rate_hz > 0 &&
            data.sample_rate_hz != entry.how->rate_hz)
            found.push_back(
                {.source = i, .fact = overridden_fact::rate, .stated_rate_hz = data.sample_rate_hz});
    }
    return found;
}

// What the check found, while the source is still the file it found it in;
// a source that changed since is taken as it is now. Nothing is created
// before this succeeds.
source_data located_again(file_stream& source, const conversion& how, std::size_t index,
                          const std::string& path, const source_data& checked) {
    if (checked.state == state_of(source)) return checked;
    source_data data = locate_known(source, how, index, path, {});
    check_source_matches(data, how, path);
    return data;
}

// The source's chunks as the carry rules take them (nothing where metadata
// are stripped or the output is raw PCM).
carry_source carry_source_of(file_stream& source, const source_data& data, const conversion& how,
                             std::size_t index, const std::string& path) {
    if (how.metadata != metadata_rule::keep || !data.has_header) return {};
    return read_carry_source(source, data.chunks,
                             chunk_form_of(container_of_source(how, index), data.format.order),
                             how.dst_container, data.channels, path);
}

std::vector<carried_chunks> carry_of(std::vector<file_stream>& streams,
                                     const std::vector<source_data>& data, const run_entry& entry,
                                     const entry_shape& shape) {
    std::vector<carry_source> sources;
    for (std::size_t i = 0; i < data.size(); ++i)
        sources.push_back(carry_source_of(streams[i], data[i], entry.how, i, entry.sources[i]));
    return carry_entry_chunks(sources, entry.how, shape.motion.plan, entry.outputs,
                              {.source_rate_hz = data[0].sample_rate_hz});
}

// The chunks the check keeps for the run to write, of all entries together:
// a list of many recordings keeps them for its first entries, and the rest
// choose them again when their turn comes (their notes stay, for the
// front ends), so that memory stays flat however long the list.
constexpr std::size_t kept_chunk_budget = std::size_t{32} << 20;

std::size_t carried_size(const std::vector<carried_chunks>& carried) {
    std::size_t bytes = 0;
    for (const carried_chunks& output : carried)
        for (const carried_chunk& chunk : output.chunks) bytes += chunk.body.size() + sizeof chunk;
    return bytes;
}

// The laid-out chunks of the output that carries most: every output's
// header takes the size fields planned for it.
const carried_bytes& most_carried(const std::vector<carried_bytes>& laid_out) {
    static const carried_bytes none;
    const carried_bytes* most = &none;
    for (const carried_bytes& bytes : laid_out)
        if (bytes.before.size() + bytes.after.size() > most->before.size() + most->after.size())
            most = &bytes;
    return *most;
}

// One entry: from its sources' open to closed outputs. Returns true when
// its transfer reached the end of the data (even if a stop came with the
// last block).
bool convert_entry(conv_job& job, run_entry& entry, std::size_t index, run_events& events) {
    const conversion& how = entry.how;
    channel_mode = channel_mode_for(how);
    swap_bytes = swaps_bytes(how) ? 1 : 0;
    job.bits = how.src_format.bits;
    job.inputs = static_cast<int>(entry.sources.size());
    job.outputs = static_cast<int>(entry.outputs.size());
    const auto inputs = static_cast<std::size_t>(job.inputs);
    job.src.resize(inputs);
    job.src_offsets.assign(inputs, 0);
    job.src_lengths.assign(inputs, 0);
    job.src_silence.assign(inputs, {});
    job.dst.resize(entry.outputs.size());

    // The check's plan, unless a source changed since: then the entry is
    // planned again from what its sources hold now.
    std::vector<source_data> found;
    bool changed = false;
    for (std::size_t i = 0; i < inputs; ++i) {
        source_data& checked = entry.data.at(i);
        // A source the check held open serves while it is the file the
        // check found; one changed since (written to, renamed, removed: each
        // moves its change time) is opened again by its name, as the user
        // knows it now.
        bool taken = false;
        if (checked.opened) {
            file_stream held = std::move(*checked.opened);
            checked.opened.reset();
            held.look_again();
            taken = state_of(held) == checked.state;
            if (taken) job.src[i] = std::move(held);
        }
        if (!taken) job.src[i] = file_stream::open_read(entry.sources[i]);
        found.push_back(located_again(job.src[i], how, i, entry.sources[i], checked));
        changed = changed || found[i].state != checked.state;
    }
    entry_plan replanned;
    if (changed) {
        replanned = plan_entry(how, found, entry.plan.shape);
        replanned.chunks = carry_of(job.src, found, entry, *replanned.shape);
    } else if (entry.plan.carry_again) {
        replanned = entry.plan;
        replanned.chunks = carry_of(job.src, found, entry, *replanned.shape);
    }
    const entry_plan& plan = changed || entry.plan.carry_again ? replanned : entry.plan;
    const entry_shape& shape = *plan.shape;
    for (std::size_t i = 0; i < inputs; ++i) {
        job.src_offsets[i] = found[i].offset;
        job.src_lengths[i] = found[i].length;
    }
    job.data_offset = found[0].offset;
    // A group runs as long as its longest source; the shorter are padded with silence.
    job.data_length = *std::max_element(job.src_lengths.begin(), job.src_lengths.end());

    job.frame_bytes = 0;
    for (std::size_t i = 0; i < inputs; ++i) {
        job.frame_bytes += shape.source_frame_bytes.at(i);
        sample_format format = how.src_format;
        format.order = order_of_source(how, i);
        job.src_silence[i] = silence_of(format);
    }
    job.map = shape.map ? &*shape.map : nullptr;
    byte_pattern = shape.motion.pattern.value_or(std::string());

    const std::int64_t stated_bytes = plan.output_bytes;
    std::vector<carried_bytes> laid_out;
    for (const carried_chunks& chunks : plan.chunks) {
        laid_out.push_back(lay_out_chunks(chunks, how.dst_container, job.src, entry.sources));
        // Where the data's length is not known before they end, a reader
        // of a stream takes whatever follows them for samples: the chunks
        // that stood after the data go before them instead.
        if (!plan.length_known) {
            carried_bytes& laid = laid_out.back();
            laid.before.insert(laid.before.end(), laid.after.begin(), laid.after.end());
            laid.after.clear();
        }
    }
    const carried_bytes& largest = most_carried(laid_out);
    // The carried chunks count towards the sizes: with them a WAV may pass
    // RIFF's, which the plan's format did not know.
    const output_format format = laid_out.empty()
                                     ? plan.format
                                     : planned_output_format(shape.format, stated_bytes, largest);
    if (plan.length_known) check_header_fits(format, stated_bytes, entry.outputs[0], largest);

    for (std::size_t o = 0; o < entry.outputs.size(); ++o)
        job.dst[o] = output_file::create(entry.outputs[o], &job.directories);
    write_output_headers(job, format, stated_bytes, laid_out);

    events.transfer_started(index, whole_frame_bytes(job, job.data_length));
    const std::optional<sonmira_error> ended_early =
        transfer_blocks(job, *shape.permutation, events);
    events.transfer_ended(index);
    job.map = nullptr;
    // A stream whose header stated its size is read on in the trust that
    // it holds it; one that ended sooner was cut short (a download broken
    // off), which only its end can tell.
    if (!stop_requested)
        for (std::size_t i = 0; i < inputs; ++i) {
            if (!job.src[i].is_sequential() || !found[i].length_known) continue;
            const int source = static_cast<int>(i);
            const std::int64_t held = job.src[i].position() - data_offset_of(job, source);
            if (held < whole_frame_bytes(job, found[i].length))
                events.stream_cut_short(index, i, held, found[i].length);
        }

    // A stop or a source that shrank leaves less than the header promised;
    // a stream's data are known only now.
    if (job.bytes_written != stated_bytes) {
        if (!plan.length_known)
            check_header_fits(format, job.bytes_written, entry.outputs[0], largest);
        write_output_headers(job, format, job.bytes_written, laid_out);
    }
    write_output_tails(job, format, job.bytes_written, laid_out);
    for (file_stream& source : job.src) source.close();
    for (output_file& output : job.dst) output.commit();
    // What the source delivered is kept, as after a stop; the run ends as
    // a failure all the same, since the output is shorter than the source was.
    if (ended_early) throw *ended_early;
    return !stop_requested || job.bytes_written == stated_bytes;
}

// What runs killed in these directories left behind goes before this run
// adds its own.
void sweep_output_directories(const std::vector<run_entry>& entries) {
    std::unordered_set<std::string> swept;
    for (const run_entry& entry : entries) remove_stale_temporaries(entry.outputs, swept);
}

} // namespace

std::size_t sources_per_entry(channel_mode_t mode, std::uint16_t join_count) {
    return mode == mode_join ? std::max<std::uint16_t>(join_count, 1) : 1;
}

std::vector<std::vector<std::string>> group_sources(const std::vector<std::string>& sources,
                                                    channel_mode_t mode, std::uint16_t join_count) {
    const std::size_t per_entry = sources_per_entry(mode, join_count);
    std::vector<std::vector<std::string>> groups;
    groups.reserve(sources.size() / per_entry);
    for (std::size_t i = 0; i + per_entry <= sources.size(); i += per_entry)
        groups.emplace_back(sources.begin() + static_cast<std::ptrdiff_t>(i),
                            sources.begin() + static_cast<std::ptrdiff_t>(i + per_entry));
    return groups;
}

std::vector<entry_refusal> check_each_entry(std::vector<run_entry>& entries,
                                                           const source_reading_options& reading,
                                                           existing_output existing) {
    std::vector<bool> refused(entries.size(), false);
    std::vector<entry_refusal> refusals;
    // A stop while a damaged header is searched ends the whole check.
    const auto refuse = [&](std::size_t index, const sonmira_error& error) {
        if (error.kind() == error_kind::interrupted) throw error;
        if (refused[index]) return;
        refused[index] = true;
        refusals.push_back({index, error});
    };

    // The sources' identities, gathered once, so that each output is one
    // look-up however long the list is.
    // (A sorted list: a set would take three times the room per source.)
    std::vector<file_id> source_ids;
    std::size_t sources = 0;
    for (const run_entry& entry : entries) sources += entry.sources.size();
    source_ids.reserve(sources);
    const auto before = [](const file_id& a, const file_id& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    };
    const auto is_source = [&](const file_id& id) {
        return std::binary_search(source_ids.begin(), source_ids.end(), id, before);
    };
    // Each output is looked at once for the whole check (one that is
    // refused, again when asked again), its look-up kept by its place
    // among the entries' outputs: a list of small records, not a map of
    // names, and the whole look-up only of a name where a file is (most
    // outputs are new).
    struct output_slot {
        std::uint32_t found = 0; // 0: nothing there; else its look-up's place in found_outputs, + 1
        bool looked = false;
        output_target target = output_target::file;
    };
    std::vector<std::size_t> first_output(entries.size() + 1, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        first_output[i + 1] = first_output[i] + entries[i].outputs.size();
    std::vector<output_slot> lookups(first_output.back());
    std::vector<output_seen> found_outputs;
    const auto look_up = [&](std::size_t index, std::size_t k) -> output_seen {
        output_slot& slot = lookups[first_output[index] + k];
        if (slot.looked) {
            if (slot.found != 0) return found_outputs[slot.found - 1];
            output_seen seen;
            seen.looked = true;
            seen.target = slot.target;
            return seen;
        }
        const output_seen seen(look_up_output(entries[index].outputs[k]));
        slot.looked = true;
        slot.target = seen.target;
        if (seen.exists) {
            found_outputs.push_back(seen);
            slot.found = static_cast<std::uint32_t>(found_outputs.size());
        }
        return seen;
    };
    // Entries of one shape (a list of like files) share the last one's.
    std::shared_ptr<const entry_shape> shape;
    // Like files whose headers change their entries' shared conversion
    // alike share the one it becomes, the last taken.
    shared_value<conversion> last_taken;
    const auto take_stated = [&](shared_value<conversion>& how, const sample_format& stated) {
        conversion taken = *how;
        take_stated_samples(taken, stated);
        if (taken == *how) return;
        if (taken == *last_taken)
            how = last_taken;
        else
            last_taken = how = std::move(taken);
    };
    std::size_t kept_chunk_bytes = 0;
    const std::size_t hold_at_most = sources_held_at_most();
    std::size_t held = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        run_entry& entry = entries[i];
        held -= release_held(entry);
        entry.data.clear();
        entry.overridden.clear();
        entry.plan = {};
        try {
            std::vector<carry_source> carry_sources;
            for (const std::string& path : entry.sources) {
                if (stop_requested) throw sonmira_error(error_kind::interrupted, path);
                file_stream source = file_stream::open_read(path);
                source_ids.push_back(source.identity());
                source_data data = locate_known(source, entry.how, entry.data.size(), path, reading);
                if (entry.data.empty() && data.has_header) take_stated(entry.how, data.format);
                check_source_matches(data, entry.how, path);
                carry_sources.push_back(
                    carry_source_of(source, data, entry.how, entry.data.size(), path));
                if (held < hold_at_most && !source.is_sequential()) {
                    data.opened = std::make_shared<file_stream>(std::move(source));
                    ++held;
                }
                entry.data.push_back(std::move(data));
            }
            check_group_rates(entry);
            entry.overridden = overridden_of(entry);
            try {
                entry.plan = plan_entry(entry.how, entry.data, shape);
            } catch (const sonmira_error& error) {
                throw error.for_path(entry.sources[0]);
            }
            shape = entry.plan.shape;
            // The outputs were named for the channels the front end found;
            // a source that states others is not the one it looked at.
            if (!entry.outputs.empty() &&
                shape->motion.plan.out_channels.size() != entry.outputs.size())
                throw sonmira_error(error_kind::format_mismatch, entry.sources[0]);
            std::vector<carried_chunks> carried =
                carry_entry_chunks(carry_sources, entry.how, shape->motion.plan, entry.outputs,
                                   {.source_rate_hz = entry.data[0].sample_rate_hz});
            carry_sources.clear();
            const std::size_t kept = carried_size(carried);
            if (kept_chunk_bytes + kept <= kept_chunk_budget) {
                kept_chunk_bytes += kept;
                for (source_data& data : entry.data) data.chunks.clear();
            } else {
                // The notes stay; the run reads the chunks again from the
                // lists kept in the data.
                for (carried_chunks& output : carried) output.chunks.clear();
                entry.plan.carry_again = true;
            }
            entry.plan.chunks = std::move(carried);
            for (std::size_t k = 0; k < entry.outputs.size(); ++k) {
                const std::string& output = entry.outputs[k];
                const bool stream = look_up(i, k).target == output_target::stream;
                if (!entry.plan.length_known) {
                    // Only a WAV header has a way to say "as long as it goes".
                    if (stream && entry.how->dst_container == container::aiff)
                        throw sonmira_error(error_kind::size_needed, output, 0, "AIFF");
                    continue;
                }
                check_header_fits(shape->format, entry.plan.output_bytes, output);
            }
        } catch (const sonmira_error& error) {
            held -= release_held(entry);
            refuse(i, error);
        }
    }

    std::sort(source_ids.begin(), source_ids.end(), before);
    source_ids.erase(std::unique(source_ids.begin(), source_ids.end()), source_ids.end());
    output_places places;
    std::unordered_set<file_id, file_id_hash> by_existing;
    // Where an output leads; a name no output may take is refused here
    // (none: nothing more to ask of it).
    const auto looked_up = [&](std::size_t index, std::size_t k) -> std::optional<output_seen> {
        try {
            return look_up(index, k);
        } catch (const sonmira_error& error) {
            refuse(index, error);
            return std::nullopt;
        }
    };
    // Two outputs of one name: the later is refused, in its turn below.
    // Found first, from each output's hash and place, which take a third
    // of the room a set of names would; names are compared where hashes
    // meet. A name no output may take is refused in its turn, not here.
    std::vector<bool> name_taken(lookups.size(), false);
    {
        output_names_seen names;
        struct hashed {
            std::size_t hash;
            std::size_t place; // among all the entries' outputs
        };
        std::vector<hashed> hashes;
        hashes.reserve(lookups.size());
        const auto output_at = [&](std::size_t place) -> const std::string& {
            const std::size_t entry = static_cast<std::size_t>(
                std::upper_bound(first_output.begin(), first_output.end(), place) -
                first_output.begin() - 1);
            return entries[entry].outputs[place - first_output[entry]];
        };
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (std::size_t k = 0; k < entries[i].outputs.size(); ++k) {
                try {
                    if (look_up(i, k).target == output_target::stream) continue;
                } catch (const sonmira_error&) {
                    continue;
                }
                hashes.push_back({output_names_seen::key_hash()(names.normal(entries[i].outputs[k])),
                                  first_output[i] + k});
            }
        std::sort(hashes.begin(), hashes.end(), [](const hashed& a, const hashed& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.place < b.place;
        });
        for (std::size_t run = 0; run < hashes.size();) {
            std::size_t end = run + 1;
            while (end < hashes.size() && hashes[end].hash == hashes[run].hash) ++end;
            for (std::size_t later = run + 1; later < end; ++later)
                for (std::size_t earlier = run; earlier < later; ++earlier)
                    if (names.normal(output_at(hashes[earlier].place)) ==
                        names.normal(output_at(hashes[later].place))) {
                        name_taken[hashes[later].place] = true;
                        break;
                    }
            run = end;
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].outputs_new = true;
        for (std::size_t k = 0; k < entries[i].outputs.size(); ++k) {
            const std::string& output = entries[i].outputs[k];
            const std::optional<output_seen> lookup = looked_up(i, k);
            const bool exists = !lookup || lookup->exists;
            if (exists) entries[i].outputs_new = false;
            if (!lookup) continue;
            const file_id id = lookup->id;
            // A stream replaces nothing, and several may go to one device;
            // but one open on a source's file (standard output opened onto
            // it with `1<>`) writes over the source in place as it reads it.
            if (lookup->target == output_target::stream) {
                if (exists && S_ISREG(lookup->mode) && is_source(id))
                    refuse(i, sonmira_error(error_kind::output_is_source, output));
                continue;
            }
            if (const int refusal = places.refusal_for(output, lookup->found()); refusal != 0)
                refuse(i, sonmira_error(error_kind::cannot_create, output, refusal));
            // Putting an output in place replaces what had its name: a
            // source there would be lost, a later entry's before its turn.
            if (exists && is_source(id))
                refuse(i, sonmira_error(error_kind::output_is_source, output));
            if (exists && existing == existing_output::kept)
                refuse(i, sonmira_error(error_kind::output_exists, output));
            if (name_taken[first_output[i] + k])
                refuse(i, sonmira_error(error_kind::output_collision, output));
            if (exists && !by_existing.insert(id).second)
                refuse(i, sonmira_error(error_kind::output_collision, output));
        }
    }
    // Found in two passes; said in the entries' order.
    std::stable_sort(refusals.begin(), refusals.end(),
                     [](const entry_refusal& a, const entry_refusal& b) { return a.entry < b.entry; });
    return refusals;
}

void check_entries(std::vector<run_entry>& entries, const source_reading_options& reading) {
    const std::vector<entry_refusal> refusals = check_each_entry(entries, reading);
    if (!refusals.empty()) throw refusals.front().error;
}

run_outcome run_entries(std::vector<run_entry>& entries, run_events& events,
                        source_readings* known, bool checked) {
    run_outcome outcome;
    events.run_started(entries);
    conv_job job;
    try {
        source_reading_options reading;
        reading.known = known;
        reading.progress = [&events](const std::string& path, std::int64_t done,
                                     std::int64_t total) { events.header_read(path, done, total); };
        // A source that changed since is located again when its turn comes.
        if (!checked) check_entries(entries, reading);
        sweep_output_directories(entries);
        std::size_t listed = 0; // sources of the entries before this one
        for (std::size_t i = 0; i < entries.size() && !stop_requested; ++i) {
            const std::size_t sources = entries[i].sources.size();
            // The 0-based place in the list of the entry's last source (a
            // join's last), which a front end counts its sources by.
            job.file_index = static_cast<int>(listed + sources - 1);
            events.entry_started(i, listed + sources - 1);
            if (convert_entry(job, entries[i], i, events)) {
                outcome.files_done += static_cast<int>(sources);
                events.entry_finished(i);
            }
            listed += sources;
        }
        if (stop_requested) outcome.result = run_result::stopped;
        for (run_entry& entry : entries) release_held(entry);
    } catch (...) {
        for (run_entry& entry : entries) release_held(entry);
        job.map = nullptr;
        for (file_stream& source : job.src) source.close();
        for (output_file& output : job.dst) output.discard();
        stop_requested = 0;
        // Anything but our own errors is a fault of the program: it leaves
        // nothing behind either, and goes on up.
        try {
            throw;
        } catch (const sonmira_error& error) {
            outcome.error = error;
        }
        // A stop that came while a damaged header was searched is a stop,
        // not an error.
        if (outcome.error->kind() == error_kind::interrupted) {
            outcome.result = run_result::stopped;
            outcome.error.reset();
        } else {
            outcome.result = run_result::failed;
        }
    }
    stop_requested = 0;
    events.run_ended(outcome);
    return outcome;
}

} // namespace sonmira
