#include "chunk_table.h"

#include "byte_order.h"
#include "file_stream.h"
#include "find_tag.h"
#include "sonmira_error.h"
#include "stop_flag.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace sonmira {

namespace {

constexpr std::uint64_t container_header_bytes = 12; // "RIFF"/"FORM", size, form type
// The most chunks a walk takes before it calls the list damaged.
constexpr std::uint64_t max_walked_chunks = std::uint64_t{1} << 20;
// The walk reads the list through a window this large, so a file made of
// millions of tiny (or empty) chunks costs one read per MiB, not per chunk.
constexpr std::int64_t walk_window_bytes = 1 << 20;
// RF64 puts this in a 32-bit size whose value is in "ds64"; a recorder that
// never finalised its file leaves it there too.
constexpr std::uint32_t size_placeholder = 0xFFFFFFFF;
constexpr char ds64_ID[4] = {'d', 's', '6', '4'};
// "ds64": id, size, riffSize (64-bit), dataSize (64-bit), ...
constexpr std::uint64_t ds64_data_size_at = 16;
constexpr std::uint64_t ds64_read_bytes = ds64_data_size_at + 8;
// The search of a damaged list shows each place found with this many bytes.
static_assert(ds64_read_bytes <= tag_look_bytes);

std::uint32_t size_field(const std::uint8_t* header, chunk_byte_order order) {
    return order == chunk_byte_order::little_endian ? le32_to_int(header + 4)
                                                    : be32_to_int(header + 4);
}

std::uint64_t le64_to_int(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(le32_to_int(bytes)) |
           static_cast<std::uint64_t>(le32_to_int(bytes + 4)) << 32;
}

bool printable_id(const std::uint8_t* header) {
    for (int i = 0; i < 4; ++i)
        if (header[i] < 0x20 || header[i] > 0x7E) return false;
    return true;
}

bool same_id(const void* a, const char* b) { return std::memcmp(a, b, 4) == 0; }

void check_stop(const file_stream& stream) {
    if (stop_requested) throw sonmira_error(error_kind::interrupted, stream.path());
}

// The bytes of the file from `base` on, refilled when the walk leaves them.
// The window starts small, as most headers are, and grows with each refill.
class read_window {
public:
    read_window(file_stream& stream, std::uint64_t file_size, const scan_progress& progress)
        : stream_(stream), file_size_(file_size), progress_(progress) {}

    // count (at most 4096) bytes at offset, or nullptr when the file ends
    // before them.
    const std::uint8_t* bytes_at(std::uint64_t offset, std::uint64_t count) {
        if (offset > file_size_ || count > file_size_ - offset) return nullptr;
        if (offset < base_ || offset + count > base_ + filled_) {
            check_stop(stream_);
            if (capacity_ < walk_window_bytes) {
                capacity_ = capacity_ == 0 ? first_window_bytes : 2 * capacity_;
                bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(
                    static_cast<std::size_t>(capacity_));
            }
            stream_.seek(static_cast<std::int64_t>(offset));
            base_ = offset;
            filled_ = static_cast<std::uint64_t>(stream_.read(bytes_.get(), capacity_));
            if (progress_) progress_(static_cast<std::int64_t>(offset), static_cast<std::int64_t>(file_size_));
            if (filled_ < count) return nullptr;
        }
        return bytes_.get() + (offset - base_);
    }

private:
    static constexpr std::int64_t first_window_bytes = 4096;

    file_stream& stream_;
    std::uint64_t file_size_;
    const scan_progress& progress_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::int64_t capacity_ = 0;
    std::uint64_t base_ = 0;
    std::uint64_t filled_ = 0;
};

} // namespace

class chunk_walker {
public:
    chunk_walker(file_stream& stream, const chunk_list& list, const scan_progress& progress)
        : stream_(stream), list_(list), progress_(progress),
          file_size_(static_cast<std::uint64_t>(std::max<std::int64_t>(stream.size(), 0))),
          window_(stream, file_size_, progress) {}

    chunk_table read() {
        walk();
        if (table_.damaged_) search_damaged_rest();
        return std::move(table_);
    }

private:
    bool is_sample_chunk(const void* id) const { return same_id(id, list_.sample_id); }

    // Whether size bytes of contents fit behind a header at offset.
    bool fits(std::uint64_t offset, std::uint64_t size) const {
        return offset + chunk_header_bytes <= file_size_ &&
               size <= file_size_ - offset - chunk_header_bytes;
    }

    // The size the header at offset states, RF64's placeholder resolved when
    // "ds64" is known.
    std::uint64_t stated_size(const std::uint8_t* header) const {
        const std::uint32_t field = size_field(header, list_.order);
        if (list_.rf64 && field == size_placeholder && is_sample_chunk(header) && ds64_known_)
            return ds64_size_;
        return field;
    }

    // A header a chunk list could go on with: printable id and a size that
    // fits the file or is a recorder's placeholder.
    bool plausible_at(std::uint64_t offset) {
        const std::uint8_t* header = window_.bytes_at(offset, chunk_header_bytes);
        if (header == nullptr || !printable_id(header)) return false;
        const std::uint32_t field = size_field(header, list_.order);
        return field == 0 || field == size_placeholder || fits(offset, stated_size(header));
    }

    void note_ds64(std::uint64_t data_size) {
        if (ds64_known_) return;
        ds64_known_ = true;
        ds64_size_ = data_size;
        table_.ds64_data_size_ = data_size > static_cast<std::uint64_t>(INT64_MAX)
                                     ? INT64_MAX
                                     : static_cast<std::int64_t>(data_size);
    }

    void walk() {
        if (file_size_ < container_header_bytes) {
            table_.damaged_ = true;
            rest_from_ = file_size_;
            return;
        }
        std::uint64_t at = container_header_bytes;
        for (std::uint64_t walked = 0; at < file_size_; ++walked) {
            // No writer makes a list this long; one of millions of tiny
            // chunks is noise that happens to parse, and walking it to the
            // end of a huge file would take as long as a scan.
            if (walked == max_walked_chunks) return damaged_at(at);
            const std::uint8_t* header = window_.bytes_at(at, chunk_header_bytes);
            // A header cut off, or no id (a run of zeros, say, which would
            // read as millions of empty chunks): the list is damaged here.
            if (header == nullptr || !printable_id(header)) return damaged_at(at);
            chunk_entry chunk;
            std::memcpy(chunk.id, header, 4);
            chunk.offset = at;
            if (list_.rf64 && same_id(header, ds64_ID)) {
                const std::uint8_t* ds64 = window_.bytes_at(at, ds64_read_bytes);
                if (ds64 != nullptr) note_ds64(le64_to_int(ds64 + ds64_data_size_at));
                header = window_.bytes_at(at, chunk_header_bytes);
            }
            // A stream's samples can be read only once: nothing after them
            // is looked for, which would read them away, unless a chunk
            // the reader cannot go without is still to come (a list
            // written samples first, which a stream no longer than the
            // bytes it keeps at its start can still give).
            const bool last =
                is_sample_chunk(header) && stream_.is_sequential() && all_wanted_met_but_samples();
            if (list_.rf64 && is_sample_chunk(header) && !ds64_known_ && !last &&
                size_field(header, list_.order) == size_placeholder)
                find_ds64_after(at);
            header = window_.bytes_at(at, chunk_header_bytes);
            chunk.size = stated_size(header);
            chunk.after_data = sample_chunk_met_;
            chunk.past_end = !fits(at, chunk.size);
            record(chunk);
            sample_chunk_met_ = sample_chunk_met_ || is_sample_chunk(chunk.id);
            if (last) return;
            if (chunk.past_end) {
                // What follows the sample chunk's header is its samples, to
                // the end of the file; any other chunk that claims more than
                // the file holds leaves nothing to trust after its header.
                taken_until_ = is_sample_chunk(chunk.id) ? file_size_ : at + chunk_header_bytes;
                return damaged_at(at + chunk_header_bytes);
            }
            const std::uint64_t end = at + chunk_header_bytes + chunk.size;
            at = end + (chunk.size & 1);
            // Odd-sized chunks are followed by one pad byte, not counted in
            // the size; some writers leave it out. A pad byte is 0, so a
            // chunk header standing right at the end is the next chunk.
            if ((chunk.size & 1) != 0 && end < file_size_) {
                const std::uint8_t* pad = window_.bytes_at(end, 1);
                if (pad != nullptr && *pad != 0 && plausible_at(end)) at = end;
            }
        }
    }

    bool all_wanted_met_but_samples() const {
        for (const char* id : list_.wanted) {
            if (same_id(id, list_.sample_id)) continue;
            bool met = false;
            for (const chunk_entry& chunk : table_.found_)
                met = met || same_id(chunk.id, id);
            if (!met) return false;
        }
        return true;
    }

    // Looking an id up stays cheap whatever the list holds: only the chunks a
    // reader asks for are searched by find.
    void record(const chunk_entry& chunk) {
        table_.list_.push_back(chunk);
        bool wanted = is_sample_chunk(chunk.id);
        for (const char* id : list_.wanted) wanted = wanted || same_id(chunk.id, id);
        if (wanted) table_.add(chunk);
    }

    void damaged_at(std::uint64_t offset) {
        table_.damaged_ = true;
        rest_from_ = offset;
        taken_until_ = std::max(taken_until_, offset);
    }

    // A damaged list's chunks can still stand near where it broke (the
    // rest of the header) and near the end (what a writer appended after the
    // samples); in between of a long file lie samples, whose bytes only
    // look like ids by chance. So the search reads the first and the last
    // damaged_search_bytes from `from` on, whatever the file's size.
    void search_near(std::uint64_t from, const std::vector<const char*>& tags,
                     const std::function<bool(const tag_hit&)>& on_hit) {
        const auto head_from = static_cast<std::int64_t>(std::min(from, file_size_));
        const std::int64_t head_until =
            head_from +
            std::min(damaged_search_bytes, static_cast<std::int64_t>(file_size_) - head_from);
        if (find_tags(stream_, head_from, head_until, tags, on_hit, progress_)) return;
        const std::int64_t tail_from =
            std::max(head_until, static_cast<std::int64_t>(file_size_) - damaged_search_bytes);
        find_tags(stream_, tail_from, static_cast<std::int64_t>(file_size_), tags, on_hit,
                  progress_);
    }

    // RF64 requires "ds64" first, but writers that finalise a recording may
    // append it. Only a ds64 standing just where the data it sizes end can
    // be the one: the same bytes inside the samples are samples.
    void find_ds64_after(std::uint64_t data_at) {
        const std::uint64_t samples_at = data_at + chunk_header_bytes;
        search_near(samples_at, {ds64_ID}, [&](const tag_hit& hit) {
            if (hit.available < ds64_read_bytes) return false;
            const auto offset = static_cast<std::uint64_t>(hit.offset);
            const std::uint64_t size = le64_to_int(hit.bytes + ds64_data_size_at);
            if (size > offset - samples_at) return false;
            const std::uint64_t end = samples_at + size;
            if (offset != end && offset != end + (size & 1)) return false;
            note_ds64(size);
            return true;
        });
    }

    // The walk broke before every wanted chunk was met: one search of the
    // rest of the file for all of them.
    void search_damaged_rest() {
        std::vector<const char*> missing;
        for (const char* id : list_.wanted) {
            bool known = false;
            for (const chunk_entry& chunk : table_.found_) known = known || same_id(chunk.id, id);
            if (!known) missing.push_back(id);
        }
        if (missing.empty()) return;
        for (const char* id : missing) {
            chunk_table::searched s;
            std::memcpy(s.id, id, 4);
            table_.searched_.push_back(s);
        }
        std::size_t still_missing = missing.size();
        search_near(rest_from_, missing, [&](const tag_hit& hit) {
            for (const chunk_entry& chunk : table_.found_)
                if (same_id(chunk.id, missing[hit.tag])) return false; // taken before
            if (!take(static_cast<std::uint64_t>(hit.offset), hit.bytes, hit.available)) {
                table_.searched_[hit.tag].refused = true;
                return false;
            }
            return --still_missing == 0;
        });
    }

    // Whether a chunk can stand where the search found its id: behind what
    // was taken, with a size that fits or is a recorder's placeholder.
    bool take(std::uint64_t offset, const std::uint8_t* bytes, std::size_t available) {
        if (offset < taken_until_ || available < chunk_header_bytes) return false;
        const std::uint32_t field = size_field(bytes, list_.order);
        const std::uint64_t size = stated_size(bytes);
        chunk_entry chunk;
        std::memcpy(chunk.id, bytes, 4);
        chunk.offset = offset;
        chunk.size = size;
        chunk.past_end = !fits(offset, size);
        if (!chunk.past_end) {
            taken_until_ = offset + chunk_header_bytes + size;
        } else if (field == size_placeholder && is_sample_chunk(bytes)) {
            taken_until_ = file_size_; // samples to the end
        } else if (field != 0 && field != size_placeholder) {
            return false;
        } else {
            taken_until_ = offset + chunk_header_bytes;
        }
        table_.add(chunk);
        return true;
    }

    file_stream& stream_;
    const chunk_list& list_;
    const scan_progress& progress_;
    std::uint64_t file_size_;
    read_window window_;
    chunk_table table_;
    bool ds64_known_ = false;
    std::uint64_t ds64_size_ = 0;
    bool sample_chunk_met_ = false;
    std::uint64_t rest_from_ = 0;   // where the search of a damaged list starts
    std::uint64_t taken_until_ = 0; // end of the contents of the chunks taken
};

chunk_table chunk_table::read(file_stream& stream, const chunk_list& list,
                              const scan_progress& progress) {
    return chunk_walker(stream, list, progress).read();
}

void chunk_table::add(const chunk_entry& chunk) {
    for (const chunk_entry& known : found_)
        if (same_id(known.id, chunk.id)) return;
    found_.push_back(chunk);
}

chunk_hit chunk_table::find(const char (&id)[4]) const {
    for (const chunk_entry& chunk : found_)
        if (same_id(chunk.id, id)) return {chunk_search::found, chunk};
    for (const searched& s : searched_)
        if (same_id(s.id, id)) return {s.refused ? chunk_search::broken : chunk_search::absent, {}};
    return {chunk_search::absent, {}};
}

bool chunk_header_at(file_stream& stream, std::int64_t offset, chunk_byte_order order) {
    std::uint8_t header[chunk_header_bytes];
    stream.seek(offset);
    if (stream.read(header, chunk_header_bytes) < static_cast<std::int64_t>(chunk_header_bytes))
        return false;
    if (!printable_id(header)) return false;
    const auto end = static_cast<std::uint64_t>(offset) + chunk_header_bytes;
    const auto file_size = static_cast<std::uint64_t>(stream.size());
    return end <= file_size && size_field(header, order) <= file_size - end;
}

} // namespace sonmira
