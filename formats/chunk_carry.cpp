#include "chunk_carry.h"

#include "bext.h"
#include "byte_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace sonmira {

namespace {

constexpr char cue_MARKER[4] = {'c', 'u', 'e', ' '};
constexpr char list_MARKER[4] = {'L', 'I', 'S', 'T'};
constexpr char info_MARKER[4] = {'I', 'N', 'F', 'O'};
constexpr char adtl_MARKER[4] = {'a', 'd', 't', 'l'};
constexpr char labl_MARKER[4] = {'l', 'a', 'b', 'l'};
constexpr char note_MARKER[4] = {'n', 'o', 't', 'e'};
constexpr char ltxt_MARKER[4] = {'l', 't', 'x', 't'};
constexpr char smpl_MARKER[4] = {'s', 'm', 'p', 'l'};
constexpr char inst_MARKER[4] = {'i', 'n', 's', 't'};
constexpr char acid_MARKER[4] = {'a', 'c', 'i', 'd'};
constexpr char peak_MARKER[4] = {'P', 'E', 'A', 'K'};
constexpr char wav_id3_MARKER[4] = {'i', 'd', '3', ' '};
constexpr char id3_MARKER[4] = {'I', 'D', '3', ' '}; // WAV's other spelling, and AIFF's
constexpr char mark_MARKER[4] = {'M', 'A', 'R', 'K'};
constexpr char aiff_inst_MARKER[4] = {'I', 'N', 'S', 'T'};
constexpr char comt_MARKER[4] = {'C', 'O', 'M', 'T'};
constexpr char anno_MARKER[4] = {'A', 'N', 'N', 'O'};
constexpr char icmt_MARKER[4] = {'I', 'C', 'M', 'T'};

bool same_id(const char* a, const char* b) {
    return std::memcmp(a, b, 4) == 0;
}

void set_id(char (&to)[4], const char* from) {
    std::memcpy(to, from, 4);
}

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

// ---- the text ids of both families ----------------------------------------

struct text_pair {
    char info[4]; // a LIST/INFO item
    char aiff[4]; // an AIFF text chunk
};

// A title, artist, copyright and comment each have an id in both.
// AIFF's COMT comments go to ICMT too (and come back as ANNO).
constexpr text_pair text_pairs[] = {
    {{'I', 'N', 'A', 'M'}, {'N', 'A', 'M', 'E'}},
    {{'I', 'A', 'R', 'T'}, {'A', 'U', 'T', 'H'}},
    {{'I', 'C', 'O', 'P'}, {'(', 'c', ')', ' '}},
    {{'I', 'C', 'M', 'T'}, {'A', 'N', 'N', 'O'}},
};

const text_pair* text_pair_of_info(const char* id) {
    for (const auto& pair : text_pairs)
        if (same_id(pair.info, id)) return &pair;
    return nullptr;
}

const text_pair* text_pair_of_aiff(const char* id) {
    for (const auto& pair : text_pairs)
        if (same_id(pair.aiff, id)) return &pair;
    return nullptr;
}

// WAV chunks AIFF has no place for: dropped on the way there. (Unknown
// chunks are copied; these are known to mean nothing in a FORM.)
constexpr char wav_only_ids[][4] = {
    {'b', 'e', 'x', 't'},
    {'i', 'X', 'M', 'L'},
    {'a', 'c', 'i', 'd'},
    {'L', 'I', 'S', 'T'},
};

bool wav_only(const char* id) {
    for (const auto& only : wav_only_ids)
        if (same_id(only, id)) return true;
    return false;
}

// ---- fields in either byte order ------------------------------------------

class field_reader {
  public:
    field_reader(std::span<const std::uint8_t> bytes, chunk_byte_order order)
        : bytes_(bytes), order_(order) {}
    bool has(std::size_t n) const { return bytes_.size() - at_ >= n; }
    std::size_t left() const { return bytes_.size() - at_; }
    std::uint16_t u16() {
        const std::uint8_t* p = take(2);
        if (!p) return 0;
        return order_ == chunk_byte_order::little_endian ? le16_to_int(p) : be16_to_int(p);
    }
    std::uint32_t u32() {
        const std::uint8_t* p = take(4);
        if (!p) return 0;
        return order_ == chunk_byte_order::little_endian ? le32_to_int(p) : be32_to_int(p);
    }
    std::uint8_t u8() {
        const std::uint8_t* p = take(1);
        return p ? *p : 0;
    }
    std::span<const std::uint8_t> bytes(std::size_t n) {
        const std::uint8_t* p = take(n);
        return p ? std::span<const std::uint8_t>(p, n) : std::span<const std::uint8_t>();
    }
    void skip(std::size_t n) { take(n); }
    // False once any read ran past the end.
    bool ok() const { return ok_; }

  private:
    const std::uint8_t* take(std::size_t n) {
        if (!ok_ || !has(n)) {
            ok_ = false;
            return nullptr;
        }
        const std::uint8_t* p = bytes_.data() + at_;
        at_ += n;
        return p;
    }
    std::span<const std::uint8_t> bytes_;
    chunk_byte_order order_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

class field_writer {
  public:
    explicit field_writer(chunk_byte_order order) : order_(order) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        std::uint8_t b[2];
        order_ == chunk_byte_order::little_endian ? int_to_le16(v, b) : int_to_be16(v, b);
        out_.insert(out_.end(), b, b + 2);
    }
    void u32(std::uint32_t v) {
        std::uint8_t b[4];
        order_ == chunk_byte_order::little_endian ? int_to_le32(v, b) : int_to_be32(v, b);
        out_.insert(out_.end(), b, b + 4);
    }
    void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    void id(const char* id) { text(std::string_view(id, 4)); }
    void pad_to_even() {
        if (out_.size() & 1) out_.push_back(0);
    }
    std::vector<std::uint8_t> take() { return std::move(out_); }
    std::size_t size() const { return out_.size(); }

  private:
    chunk_byte_order order_;
    std::vector<std::uint8_t> out_;
};

std::string text_of(std::span<const std::uint8_t> bytes) {
    std::string s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Writers end their texts with NULs (INFO's terminator and pad); they
    // are no part of the text.
    s.erase(s.find_last_not_of('\0') + 1);
    return s;
}

// ---- cue -------------------------------------------------------------------

// "cue ": dwCuePoints, then for each point (24 bytes):
//   0  dwName          uint32  the point's id
//   4  dwPosition      uint32  its frame in the play order
//   8  fccChunk        4 chars "data" (or "slnt")
//   12 dwChunkStart    uint32
//   16 dwBlockStart    uint32
//   20 dwSampleOffset  uint32  its frame in the data chunk
struct cue_point {
    std::uint32_t id = 0;
    std::uint32_t position = 0;
    char chunk[4] = {'d', 'a', 't', 'a'};
    std::uint32_t chunk_start = 0;
    std::uint32_t block_start = 0;
    std::uint32_t sample_offset = 0;
    // Some writers leave dwPosition 0 and state the frame only in
    // dwSampleOffset.
    std::uint32_t frame() const {
        return position == 0 && sample_offset != 0 ? sample_offset : position;
    }
};

std::optional<std::vector<cue_point>> read_cue(std::span<const std::uint8_t> body,
                                               chunk_byte_order order) {
    field_reader r(body, order);
    const std::uint32_t count = r.u32();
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
        w.u32(p.frame());
        w.id(p.chunk);
        w.u32(p.chunk_start);
        w.u32(p.block_start);
        w.u32(p.sample_offset);
    }
    return w.take();
}

// ---- smpl ------------------------------------------------------------------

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
constexpr std::uint32_t loop_forward = 0;
constexpr std::uint32_t loop_alternating = 1;
constexpr std::uint32_t loop_backward = 2;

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
    return static_cast<std::uint32_t>(std::llround(1e9 / rate_hz));
}

// ---- chunks of fixed fields, swapped by their widths ----------------------

// "acid": flags 4, root note 2, unknown 2, unknown float 4, beats 4,
// meter denominator 2, meter numerator 2, tempo float 4.
constexpr std::size_t acid_widths[] = {4, 2, 2, 4, 4, 2, 2, 4};

// Each field of `widths` (in bytes; repeated to the end where `repeat`)
// reversed; none when the body does not end on a field's end.
std::optional<std::vector<std::uint8_t>>
swap_fields(std::span<const std::uint8_t> body, std::span<const std::size_t> widths, bool repeat) {
    std::vector<std::uint8_t> out(body.begin(), body.end());
    std::size_t at = 0;
    for (std::size_t i = 0; at < out.size(); ++i) {
        if (i == widths.size()) {
            if (!repeat) break;
            i = 0;
        }
        if (out.size() - at < widths[i]) return std::nullopt;
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at),
                     out.begin() + static_cast<std::ptrdiff_t>(at + widths[i]));
        at += widths[i];
    }
    return out;
}

// "PEAK": version, timestamp, then a float value and a frame for each
// channel: every field 4 bytes.
constexpr std::size_t peak_widths[] = {4};

// ---- LIST ------------------------------------------------------------------

// One item of a LIST: id, size (in the file's order), contents, pad byte.
struct list_item {
    char id[4] = {};
    std::vector<std::uint8_t> body;
};

struct list_fields {
    char type[4] = {};
    std::vector<list_item> items;
};

std::optional<list_fields> read_list(std::span<const std::uint8_t> body, chunk_byte_order order) {
    field_reader r(body, order);
    list_fields list;
    const auto type = r.bytes(4);
    if (!r.ok()) return std::nullopt;
    std::memcpy(list.type, type.data(), 4);
    while (r.left() > 0) {
        // A writer's pad of NULs after the last item.
        if (r.left() < 8) break;
        list_item item;
        std::memcpy(item.id, r.bytes(4).data(), 4);
        const std::uint32_t size = r.u32();
        if (r.left() < size) return std::nullopt;
        const auto contents = r.bytes(size);
        item.body.assign(contents.begin(), contents.end());
        if ((size & 1) && r.left() > 0) r.skip(1);
        list.items.push_back(std::move(item));
    }
    return list;
}

std::vector<std::uint8_t> write_list(const list_fields& list, chunk_byte_order order) {
    field_writer w(order);
    w.id(list.type);
    for (const auto& item : list.items) {
        w.id(item.id);
        w.u32(static_cast<std::uint32_t>(item.body.size()));
        w.bytes(item.body);
        w.pad_to_even();
    }
    return w.take();
}

// adtl's integers: labl and note start with the cue point's id; ltxt with
// the id, a sample length, a purpose (4 characters) and four 16-bit codes.
void swap_adtl_item(list_item& item) {
    static constexpr std::size_t id_width[] = {4};
    static constexpr std::size_t ltxt_widths[] = {4, 4, 1, 1, 1, 1, 2, 2, 2, 2};
    std::span<const std::size_t> widths = id_width;
    if (same_id(item.id, ltxt_MARKER))
        widths = ltxt_widths;
    else if (!same_id(item.id, labl_MARKER) && !same_id(item.id, note_MARKER))
        return;
    std::size_t fixed = 0;
    for (std::size_t w : widths)
        fixed += w;
    if (item.body.size() < fixed) return;
    const auto swapped = swap_fields(std::span(item.body).first(fixed), widths, false);
    std::copy(swapped->begin(), swapped->end(), item.body.begin());
}

std::vector<std::uint8_t> info_item_text(const std::string& text) {
    std::vector<std::uint8_t> body(text.begin(), text.end());
    body.push_back(0); // INFO texts end with a NUL
    return body;
}

// ---- AIFF's markers, loops and comments ------------------------------------

// MARK: numMarkers (16 bits), then each marker: id (16 bits, above 0),
// position (32 bits, a frame), name (a count byte and its characters,
// padded to an even length).
struct marker {
    std::uint16_t id = 0;
    std::uint32_t frame = 0;
    std::string name;
};

std::optional<std::vector<marker>> read_mark(std::span<const std::uint8_t> body) {
    field_reader r(body, chunk_byte_order::big_endian);
    const std::uint16_t count = r.u16();
    std::vector<marker> markers(count);
    for (auto& m : markers) {
        m.id = r.u16();
        m.frame = r.u32();
        const std::uint8_t length = r.u8();
        const auto name = r.bytes(length);
        m.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
        if ((length & 1) == 0) r.skip(1);
    }
    if (!r.ok()) return std::nullopt;
    return markers;
}

std::vector<std::uint8_t> write_mark(const std::vector<marker>& markers) {
    field_writer w(chunk_byte_order::big_endian);
    w.u16(static_cast<std::uint16_t>(markers.size()));
    for (const auto& m : markers) {
        w.u16(m.id);
        w.u32(m.frame);
        const std::size_t length = std::min<std::size_t>(m.name.size(), 255);
        w.u8(static_cast<std::uint8_t>(length));
        w.text(std::string_view(m.name).substr(0, length));
        w.pad_to_even();
    }
    return w.take();
}

// INST (20 bytes): baseNote, detune (cents), lowNote, highNote,
// lowVelocity, highVelocity (8 bits each), gain (dB, 16 bits), then the
// sustain and the release loop: playMode (0 none, 1 forward, 2 forward
// and backward), beginLoop and endLoop (marker ids; the end is the frame
// after the loop's last), 16 bits each.
struct aiff_loop {
    std::uint16_t play_mode = 0;
    std::uint16_t begin_marker = 0;
    std::uint16_t end_marker = 0;
};
constexpr std::uint16_t play_none = 0;
constexpr std::uint16_t play_forward = 1;
constexpr std::uint16_t play_forward_backward = 2;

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

// WAV's "inst" (7 bytes): unshifted note, fine tune (cents), gain (dB),
// low note, high note, low velocity, high velocity.
constexpr std::size_t wav_inst_bytes = 7;

// COMT: numComments (16 bits), then each: timeStamp (32), marker id (16),
// count (16), text, padded to an even length.
std::optional<std::vector<std::string>> read_comt(std::span<const std::uint8_t> body) {
    field_reader r(body, chunk_byte_order::big_endian);
    const std::uint16_t count = r.u16();
    std::vector<std::string> comments;
    for (std::uint16_t i = 0; i < count; ++i) {
        r.skip(6);
        const std::uint16_t length = r.u16();
        const auto text = r.bytes(length);
        if (!r.ok()) return std::nullopt;
        comments.push_back(text_of(text));
        // The pad after the last comment is often left out.
        if ((length & 1) && r.left() > 0) r.skip(1);
    }
    return comments;
}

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
        std::vector<marker> markers;
        std::optional<aiff_inst> inst;
        const source_chunk* mark_at = nullptr;
        const source_chunk* inst_at = nullptr;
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
    write(c, c.id, write_bext(*fields, output.form.order));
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
    write(c, c.id, std::vector<std::uint8_t>(rewritten.xml.begin(), rewritten.xml.end()));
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
    std::vector<std::pair<std::uint32_t, std::string>> labels;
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
            for (const auto& item : list->items) {
                if (!same_id(item.id, labl_MARKER) || item.body.size() < 4) continue;
                field_reader r(item.body, first.form.order);
                const std::uint32_t id = r.u32();
                labels.emplace_back(id, text_of(r.bytes(r.left())));
            }
        } else if (is_id(c, smpl_MARKER)) {
            smpl = read_smpl(c.body, first.form.order);
            if (smpl && !built.inst_at) built.inst_at = &c;
        } else if (is_id(c, inst_MARKER) && c.body.size() >= wav_inst_bytes) {
            inst = &c;
            if (!built.inst_at) built.inst_at = &c;
        }
    }
    // Marker ids are 16 bits above 0: cue ids that are not (or leave no
    // room for the four markers of two loops) are renumbered.
    constexpr std::uint32_t loop_markers = 4;
    // MARK counts its markers in 16 bits.
    if (points.size() > 0xFFFF - loop_markers) points.resize(0xFFFF - loop_markers);
    bool ids_fit = true;
    for (std::size_t i = 0; i < points.size(); ++i) {
        ids_fit = ids_fit && points[i].id >= 1 && points[i].id <= 0xFFFF - loop_markers;
        for (std::size_t j = 0; j < i; ++j)
            ids_fit = ids_fit && points[j].id != points[i].id;
    }
    std::uint16_t next_id = 1;
    for (std::size_t i = 0; i < points.size(); ++i) {
        marker m;
        m.id = static_cast<std::uint16_t>(ids_fit ? points[i].id : i + 1);
        m.frame = points[i].frame();
        for (const auto& [id, text] : labels)
            if (id == points[i].id) m.name = text;
        next_id = std::max(next_id, static_cast<std::uint16_t>(m.id + 1));
        built.markers.push_back(std::move(m));
    }
    if (smpl || inst) {
        aiff_inst f;
        if (inst) {
            const std::uint8_t* b = inst->body.data();
            f.base_note = static_cast<std::int8_t>(b[0] & 0x7F);
            f.detune_cents =
                static_cast<std::int8_t>(std::clamp<int>(static_cast<std::int8_t>(b[1]), -50, 50));
            f.gain_db = static_cast<std::int8_t>(b[2]);
            f.low_note = static_cast<std::int8_t>(b[3] & 0x7F);
            f.high_note = static_cast<std::int8_t>(b[4] & 0x7F);
            f.low_velocity = static_cast<std::int8_t>(b[5] & 0x7F);
            f.high_velocity = static_cast<std::int8_t>(b[6] & 0x7F);
        }
        if (smpl) {
            // The pitch fraction is of a semitone upward; AIFF's detune is
            // cents either way, so above 50 it is the next note, detuned down.
            int note = static_cast<int>(std::min<std::uint32_t>(smpl->unity_note, 127));
            int cents = static_cast<int>(
                std::llround(static_cast<double>(smpl->pitch_fraction) * 100.0 / 4294967296.0));
            if (cents > 50 && note < 127) {
                ++note;
                cents -= 100;
            }
            f.base_note = static_cast<std::int8_t>(note);
            f.detune_cents = static_cast<std::int8_t>(std::min(cents, 50));
            aiff_loop* slots[] = {&f.sustain, &f.release};
            std::size_t used = 0;
            for (const auto& loop : smpl->loops) {
                if (loop.type != loop_forward && loop.type != loop_alternating) continue;
                if (used == 2) continue;
                // AIFF's end marker stands after the loop's last frame.
                const std::uint16_t begin = next_id++;
                const std::uint16_t end = next_id++;
                built.markers.push_back({.id = begin, .frame = loop.start, .name = {}});
                built.markers.push_back({.id = end, .frame = loop.end + 1, .name = {}});
                *slots[used++] = {.play_mode = loop.type == loop_forward ? play_forward
                                                                         : play_forward_backward,
                                  .begin_marker = begin,
                                  .end_marker = end};
            }
        }
        built.inst = f;
    }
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
        note(c, used ? carry_action::rewritten : carry_action::dropped,
             used ? carry_reason::none : carry_reason::damaged);
        return;
    }
    if (is_id(c, smpl_MARKER)) {
        const auto smpl = has_body(c) ? read_smpl(c.body, first.form.order) : std::nullopt;
        if (!smpl) {
            note(c, carry_action::dropped, carry_reason::damaged);
            return;
        }
        carry_note& n = note(c, carry_action::rewritten);
        std::size_t kept = 0;
        for (const auto& loop : smpl->loops) {
            carry_reason why = carry_reason::none;
            if (loop.type == loop_backward)
                why = carry_reason::backward_loop;
            else if (loop.type != loop_forward && loop.type != loop_alternating)
                why = carry_reason::loop_type_unknown;
            else if (kept == 2)
                why = carry_reason::too_many_loops;
            else
                ++kept;
            if (why == carry_reason::none) continue;
            ++n.loops_dropped;
            if (n.reason == carry_reason::none) n.reason = why;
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
            const bool any_held = std::any_of(list->items.begin(), list->items.end(),
                                              [](const list_item& item) {
                                                  return text_pair_of_info(item.id) != nullptr;
                                              });
            if (!any_held) {
                note(c, carry_action::dropped, carry_reason::container_cannot_hold);
                return;
            }
            note(c, carry_action::rewritten);
            for (const auto& item : list->items) {
                const text_pair* pair = text_pair_of_info(item.id);
                if (!pair) {
                    item_dropped(c, item.id, carry_reason::container_cannot_hold);
                    continue;
                }
                const std::string text = text_of(item.body);
                write(c, pair->aiff, std::vector<std::uint8_t>(text.begin(), text.end()));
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
    set_id(info.type, info_MARKER);
    std::string comment;
    for (const auto& c : first.chunks) {
        if (c.past_end || !has_body(c)) continue;
        const text_pair* pair = text_pair_of_aiff(c.id);
        const bool comt = is_id(c, comt_MARKER);
        if (!pair && !comt) continue;
        std::vector<std::string> texts;
        if (comt) {
            auto comments = read_comt(c.body);
            if (!comments) continue;
            texts = std::move(*comments);
        } else {
            texts.push_back(text_of(c.body));
        }
        if (!info_at) info_at = &c;
        if (comt || same_id(pair->aiff, anno_MARKER)) {
            // INFO has one comment: AIFF's annotations and comments are joined.
            for (const auto& text : texts)
                comment += (comment.empty() ? "" : "\n") + text;
            continue;
        }
        list_item item;
        set_id(item.id, pair->info);
        item.body = info_item_text(texts.front());
        info.items.push_back(std::move(item));
    }
    if (!comment.empty()) {
        list_item item;
        set_id(item.id, icmt_MARKER);
        item.body = info_item_text(comment);
        info.items.push_back(std::move(item));
    }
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
                for (const aiff_loop* loop : {&inst->sustain, &inst->release})
                    if (loop->play_mode != play_none)
                        loop_markers.insert(loop_markers.end(), {loop->begin_marker, loop->end_marker});
        std::vector<cue_point> points;
        list_fields labels;
        set_id(labels.type, adtl_MARKER);
        for (const auto& m : *markers) {
            if (m.name.empty() &&
                std::find(loop_markers.begin(), loop_markers.end(), m.id) != loop_markers.end())
                continue;
            points.push_back({.id = m.id, .position = m.frame, .sample_offset = m.frame});
            if (m.name.empty()) continue;
            field_writer label(output.form.order);
            label.u32(m.id);
            label.text(m.name);
            label.u8(0);
            list_item item;
            set_id(item.id, labl_MARKER);
            item.body = label.take();
            labels.items.push_back(std::move(item));
        }
        write(c, cue_MARKER, write_cue(points, output.form.order));
        if (!labels.items.empty()) write(c, list_MARKER, write_list(labels, output.form.order));
        note(c, carry_action::rewritten);
        return;
    }
    if (is_id(c, aiff_inst_MARKER)) {
        const auto inst = has_body(c) ? read_aiff_inst(c.body) : std::nullopt;
        if (!inst) {
            note(c, carry_action::dropped, carry_reason::damaged);
            return;
        }
        std::optional<std::vector<marker>> markers;
        if (const source_chunk* mark = find(first, mark_MARKER);
            mark && !mark->past_end && has_body(*mark))
            markers = read_mark(mark->body);
        const auto frame_of = [&](std::uint16_t id) -> std::optional<std::uint32_t> {
            if (markers)
                for (const auto& m : *markers)
                    if (m.id == id) return m.frame;
            return std::nullopt;
        };
        smpl_fields f;
        f.sample_period_ns = output.rate_hz != 0 ? sample_period_ns(output.rate_hz) : 0;
        // AIFF's detune is cents either way; smpl's fraction is upward only.
        int note_number = std::clamp<int>(inst->base_note, 0, 127);
        int cents = std::clamp<int>(inst->detune_cents, -50, 50);
        if (cents < 0 && note_number > 0) {
            --note_number;
            cents += 100;
        }
        f.unity_note = static_cast<std::uint32_t>(note_number);
        f.pitch_fraction = static_cast<std::uint32_t>(
            (static_cast<std::uint64_t>(std::max(cents, 0)) << 32) / 100);
        std::uint32_t dropped = 0;
        for (const aiff_loop* loop : {&inst->sustain, &inst->release}) {
            if (loop->play_mode == play_none) continue;
            const auto begin = frame_of(loop->begin_marker);
            const auto end = frame_of(loop->end_marker);
            if (!begin || !end || *end <= *begin ||
                (loop->play_mode != play_forward && loop->play_mode != play_forward_backward)) {
                ++dropped;
                continue;
            }
            f.loops.push_back(
                {.id = loop->begin_marker,
                 .type = loop->play_mode == play_forward ? loop_forward : loop_alternating,
                 .start = *begin,
                 .end = *end - 1});
        }
        write(c, smpl_MARKER, write_smpl(f, output.form.order));
        carry_note& n =
            note(c, carry_action::rewritten, dropped ? carry_reason::damaged : carry_reason::none);
        n.loops_dropped = dropped;
        return;
    }
    if (text_pair_of_aiff(c.id) || is_id(c, comt_MARKER)) {
        if (!info_built) build_info();
        if (&c == info_at && !info.items.empty())
            write(c, list_MARKER, write_list(info, output.form.order));
        const bool read = has_body(c) && (!is_id(c, comt_MARKER) || read_comt(c.body).has_value());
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
    return same_id(id, mark_MARKER) || same_id(id, aiff_inst_MARKER) || same_id(id, comt_MARKER) ||
           text_pair_of_aiff(id) != nullptr;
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
