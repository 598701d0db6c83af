// The floor of a whole-file job: what the job costs with nothing in it but
// the job. It reads the source with pread into one buffer of half the
// second-level cache, reorders the samples there with a plain loop the
// compiler vectorises as it can, and pwrites the result: into one output,
// into N outputs for a split (the frame's samples dealt out to N buffers),
// from N inputs for a join. No header is read or written: --skip passes
// over a source's header, and the outputs hold the sample data alone, the
// bytes that sonmira-cli writes after its header. Bytes past the last whole
// frame are dropped; a join's shorter inputs are padded with zero bytes.
//
//   floor [--skip BYTES] [--swap] copy IN OUT
//   floor [--skip BYTES] swap BYTES IN OUT          each sample's bytes reversed
//   floor [--skip BYTES] flip IN OUT                each byte's top bit flipped
//   floor [--skip BYTES] [--swap] rl BYTES IN OUT   a stereo frame's two channels swapped
//   floor [--skip BYTES] [--swap] split CHANNELS BYTES IN OUT1 ... OUTN
//   floor [--swap] join CHANNELS BYTES IN1 ... INN OUT
//
// BYTES is the size of one sample (1 to 8); --swap also reverses each
// sample's bytes. bench/whole_file.sh times sonmira-cli against it.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

using byte = std::uint8_t;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "floor: %s\n", what.c_str());
    std::exit(1);
}

[[noreturn]] void fail_errno(const std::string& what, const char* path) {
    fail(what + " " + path + ": " + std::strerror(errno));
}

[[noreturn]] void usage() {
    std::fputs("usage: floor [--skip BYTES] [--swap] copy|swap BYTES|flip|rl BYTES IN OUT\n"
               "       floor [--skip BYTES] [--swap] split CHANNELS BYTES IN OUT1 ... OUTN\n"
               "       floor [--swap] join CHANNELS BYTES IN1 ... INN OUT\n",
               stderr);
    std::exit(2);
}

// Half the second-level cache, so that the buffer and what the kernel
// touches beside it stay there; 1 MiB when the system does not say.
std::size_t half_l2_bytes() {
    long l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (l2 <= 0) {
        if (std::FILE* f = std::fopen("/sys/devices/system/cpu/cpu0/cache/index2/size", "r")) {
            long kib = 0;
            if (std::fscanf(f, "%ldK", &kib) == 1) l2 = kib * 1024;
            std::fclose(f);
        }
    }
    if (l2 <= 0) l2 = 1L << 20;
    return static_cast<std::size_t>(l2) / 2;
}

// The read size: a whole number of frames and, where that fits in the
// buffer, of pages too, so that every read and write but the first of a
// source with a header starts on a page boundary.
std::size_t block_bytes(std::size_t frame_bytes) {
    const std::size_t budget = half_l2_bytes();
    const std::size_t unit = std::lcm(frame_bytes, std::size_t{4096});
    if (unit <= budget) return budget / unit * unit;
    return std::max(budget / frame_bytes, std::size_t{1}) * frame_bytes;
}

// Each output is written at least this much at a time, however many there
// are: a split into 64 outputs would otherwise write 8 KiB a call.
constexpr std::size_t min_write_bytes = 256 * 1024;

int open_in(const char* path) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) fail_errno("cannot open", path);
    return fd;
}

// Opened as cp opens its copy; the bench empties the directory first.
int open_out(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail_errno("cannot create", path);
    return fd;
}

// As many bytes as there are up to size; fewer only at the end of the file.
std::size_t read_full(int fd, byte* buf, std::size_t size, off_t pos, const char* path) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, buf + got, size - got, pos + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_errno("cannot read", path);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void write_full(int fd, const byte* buf, std::size_t size, off_t pos, const char* path) {
    std::size_t put = 0;
    while (put < size) {
        ssize_t n = pwrite(fd, buf + put, size - put, pos + static_cast<off_t>(put));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_errno("cannot write", path);
        }
        put += static_cast<std::size_t>(n);
    }
}

void close_out(int fd, const char* path) {
    if (close(fd) != 0) fail_errno("cannot close", path);
}

// ---- the kernels: plain loops over a buffer, sizes known to the compiler ----
//
// Which loop shape the compiler vectorises was measured for each, per
// 256 MiB through a buffer in the second-level cache: a sample's bytes all
// loaded before any is stored (a 3-byte swap 3 ms, where swapping the outer
// two in place takes 21 ms); a split into two a frame at a time (3 ms),
// into more a tile of frames at a time, a channel at a time (8 channels
// 13 ms, 64 channels 31 ms; frame by frame, 8 channels take 17 ms); a join
// a frame at a time (3 ms, where a channel at a time takes 25 ms). A 24-bit
// split into two stays at 21 ms in every shape tried.

template <int W> void swap_fixed(byte* p, std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i) {
        byte t[W];
        for (int b = 0; b < W; ++b) t[b] = p[i * W + b];
        for (int b = 0; b < W; ++b) p[i * W + b] = t[W - 1 - b];
    }
}

using swap_fn = void (*)(byte*, std::size_t);

swap_fn pick_swap(int width) {
    switch (width) {
    case 1: return [](byte*, std::size_t) {};
    case 2: return swap_fixed<2>;
    case 3: return swap_fixed<3>;
    case 4: return swap_fixed<4>;
    case 5: return swap_fixed<5>;
    case 6: return swap_fixed<6>;
    case 7: return swap_fixed<7>;
    case 8: return swap_fixed<8>;
    default: fail("a sample is 1 to 8 bytes");
    }
}

void flip(byte* p, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) p[i] ^= 0x80;
}

template <int W> void swap_channels_fixed(byte* p, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        byte t[2 * W];
        for (int b = 0; b < 2 * W; ++b) t[b] = p[f * 2 * W + b];
        for (int b = 0; b < W; ++b) {
            p[f * 2 * W + b] = t[W + b];
            p[f * 2 * W + W + b] = t[b];
        }
    }
}

// One sample as a value the compiler moves whole. The buffers come from
// aligned_alloc, whose storage takes whatever type is stored in it.
template <int W> struct sample_of {
    byte b[W];
};
template <> struct sample_of<1> {
    using type = std::uint8_t;
};
template <> struct sample_of<2> {
    using type = std::uint16_t;
};
template <> struct sample_of<4> {
    using type = std::uint32_t;
};
template <> struct sample_of<8> {
    using type = std::uint64_t;
};
template <int W> struct sample_type {
    using type = sample_of<W>;
};
template <int W>
    requires requires { typename sample_of<W>::type; }
struct sample_type<W> {
    using type = typename sample_of<W>::type;
};
template <int W> using sample_t = typename sample_type<W>::type;

// The frame's samples dealt out: channel c of frame f to out[c] at f.
template <int W, int C>
void deal_fixed(const byte* in, byte* const* out, std::size_t at, std::size_t frames, int, int) {
    using T = sample_t<W>;
    static_assert(sizeof(T) == W);
    const T* __restrict s = reinterpret_cast<const T*>(in);
    if constexpr (C == 2) {
        T* __restrict a = reinterpret_cast<T*>(out[0] + at);
        T* __restrict b = reinterpret_cast<T*>(out[1] + at);
        for (std::size_t f = 0; f < frames; ++f) {
            a[f] = s[2 * f];
            b[f] = s[2 * f + 1];
        }
    } else {
        constexpr std::size_t tile = 64;
        for (std::size_t f0 = 0; f0 < frames; f0 += tile) {
            const std::size_t n = std::min(tile, frames - f0);
            for (int c = 0; c < C; ++c) {
                T* __restrict d = reinterpret_cast<T*>(out[c] + at) + f0;
                const T* __restrict from = s + f0 * C + static_cast<std::size_t>(c);
                for (std::size_t f = 0; f < n; ++f) d[f] = from[f * C];
            }
        }
    }
}

void deal_any(const byte* in, byte* const* out, std::size_t at, std::size_t frames, int width,
              int channels) {
    const auto w = static_cast<std::size_t>(width);
    const auto n = static_cast<std::size_t>(channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < n; ++c) std::memcpy(out[c] + at + f * w, in + (f * n + c) * w, w);
}

// The inputs' samples gathered: in[c] at f to channel c of frame f.
template <int W, int C>
void gather_fixed(byte* const* in, byte* out, std::size_t at, std::size_t frames, int, int) {
    using T = sample_t<W>;
    const T* __restrict from[C];
    for (int c = 0; c < C; ++c) from[c] = reinterpret_cast<const T*>(in[c] + at);
    T* __restrict d = reinterpret_cast<T*>(out);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < C; ++c) d[f * C + static_cast<std::size_t>(c)] = from[c][f];
}

void gather_any(byte* const* in, byte* out, std::size_t at, std::size_t frames, int width,
                int channels) {
    const auto w = static_cast<std::size_t>(width);
    const auto n = static_cast<std::size_t>(channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < n; ++c) std::memcpy(out + (f * n + c) * w, in[c] + at + f * w, w);
}

using deal_fn = void (*)(const byte*, byte* const*, std::size_t, std::size_t, int, int);
using gather_fn = void (*)(byte* const*, byte*, std::size_t, std::size_t, int, int);

template <int W> deal_fn pick_deal_width(int channels) {
    switch (channels) {
    case 2: return deal_fixed<W, 2>;
    case 4: return deal_fixed<W, 4>;
    case 8: return deal_fixed<W, 8>;
    case 16: return deal_fixed<W, 16>;
    case 32: return deal_fixed<W, 32>;
    case 64: return deal_fixed<W, 64>;
    default: return deal_any;
    }
}

template <int W> gather_fn pick_gather_width(int channels) {
    switch (channels) {
    case 2: return gather_fixed<W, 2>;
    case 4: return gather_fixed<W, 4>;
    case 8: return gather_fixed<W, 8>;
    case 16: return gather_fixed<W, 16>;
    case 32: return gather_fixed<W, 32>;
    case 64: return gather_fixed<W, 64>;
    default: return gather_any;
    }
}

deal_fn pick_deal(int width, int channels) {
    switch (width) {
    case 1: return pick_deal_width<1>(channels);
    case 2: return pick_deal_width<2>(channels);
    case 3: return pick_deal_width<3>(channels);
    case 4: return pick_deal_width<4>(channels);
    case 8: return pick_deal_width<8>(channels);
    default: return deal_any;
    }
}

gather_fn pick_gather(int width, int channels) {
    switch (width) {
    case 1: return pick_gather_width<1>(channels);
    case 2: return pick_gather_width<2>(channels);
    case 3: return pick_gather_width<3>(channels);
    case 4: return pick_gather_width<4>(channels);
    case 8: return pick_gather_width<8>(channels);
    default: return gather_any;
    }
}

// ---- the jobs ----

struct options {
    off_t skip_bytes = 0;
    bool swap = false;
};

struct free_buffer {
    void operator()(byte* p) const { std::free(p); }
};
using buffer_ptr = std::unique_ptr<byte, free_buffer>;

// Page-aligned, as a direct copy's buffers are.
buffer_ptr buffer(std::size_t size) {
    const std::size_t rounded = (size + 4095) / 4096 * 4096;
    auto* p = static_cast<byte*>(std::aligned_alloc(4096, rounded));
    if (p == nullptr) fail("out of memory");
    return buffer_ptr(p);
}

// One input, one output, the same size: the reorder in place.
template <class Reorder>
void one_to_one(const options& o, std::size_t frame_bytes, const char* in_path,
                const char* out_path, Reorder reorder) {
    const std::size_t block = block_bytes(frame_bytes);
    buffer_ptr buf = buffer(block);
    const int in = open_in(in_path);
    const int out = open_out(out_path);
    off_t pos = 0;
    for (;;) {
        const std::size_t got = read_full(in, buf.get(), block, o.skip_bytes + pos, in_path);
        const std::size_t whole = got / frame_bytes * frame_bytes;
        if (whole == 0) break;
        reorder(buf.get(), whole);
        write_full(out, buf.get(), whole, pos, out_path);
        pos += static_cast<off_t>(whole);
        if (got < block) break;
    }
    close(in);
    close_out(out, out_path);
}

int parse_count(const char* text, int low, int high, const char* what) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < low || v > high)
        fail(std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high) +
             ", not " + text);
    return static_cast<int>(v);
}

void split(const options& o, int channels, int width, const char* in_path,
           char* const* out_paths) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t frame_bytes = w * static_cast<std::size_t>(channels);
    const std::size_t block = block_bytes(frame_bytes);
    const std::size_t share = block / static_cast<std::size_t>(channels); // per output per read
    const std::size_t reads_per_write = (min_write_bytes + share - 1) / share;
    buffer_ptr buf = buffer(block);
    std::vector<buffer_ptr> outs;
    std::vector<byte*> out_ptrs;
    for (int c = 0; c < channels; ++c) {
        outs.push_back(buffer(share * reads_per_write));
        out_ptrs.push_back(outs.back().get());
    }
    const swap_fn swap = pick_swap(o.swap ? width : 1);
    const deal_fn deal = pick_deal(width, channels);
    const int in = open_in(in_path);
    std::vector<int> out_fds;
    for (int c = 0; c < channels; ++c) out_fds.push_back(open_out(out_paths[c]));
    off_t in_pos = o.skip_bytes;
    off_t out_pos = 0;
    bool end = false;
    while (!end) {
        std::size_t filled = 0; // bytes of each output in its buffer
        for (std::size_t r = 0; r < reads_per_write && !end; ++r) {
            const std::size_t got = read_full(in, buf.get(), block, in_pos, in_path);
            const std::size_t frames = got / frame_bytes;
            swap(buf.get(), frames * static_cast<std::size_t>(channels));
            deal(buf.get(), out_ptrs.data(), filled, frames, width, channels);
            filled += frames * w;
            in_pos += static_cast<off_t>(got);
            end = got < block;
        }
        if (filled == 0) break;
        for (int c = 0; c < channels; ++c)
            write_full(out_fds[static_cast<std::size_t>(c)], out_ptrs[static_cast<std::size_t>(c)], filled,
                       out_pos, out_paths[c]);
        out_pos += static_cast<off_t>(filled);
    }
    close(in);
    for (int c = 0; c < channels; ++c) close_out(out_fds[static_cast<std::size_t>(c)], out_paths[c]);
}

void join(const options& o, int channels, int width, char* const* in_paths, const char* out_path) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t frame_bytes = w * static_cast<std::size_t>(channels);
    const std::size_t block = block_bytes(frame_bytes);
    const std::size_t share = block / static_cast<std::size_t>(channels); // per input per write
    const std::size_t writes_per_read = (min_write_bytes + share - 1) / share;
    buffer_ptr buf = buffer(block);
    std::vector<buffer_ptr> ins;
    std::vector<byte*> in_ptrs;
    for (int c = 0; c < channels; ++c) {
        ins.push_back(buffer(share * writes_per_read));
        in_ptrs.push_back(ins.back().get());
    }
    const swap_fn swap = pick_swap(o.swap ? width : 1);
    const gather_fn gather = pick_gather(width, channels);
    std::vector<int> in_fds;
    for (int c = 0; c < channels; ++c) in_fds.push_back(open_in(in_paths[c]));
    const int out = open_out(out_path);
    off_t in_pos = o.skip_bytes;
    off_t out_pos = 0;
    for (;;) {
        // Each input's next piece; the longest sets how far the output goes.
        const std::size_t want = share * writes_per_read;
        std::size_t longest = 0;
        for (int c = 0; c < channels; ++c) {
            const auto i = static_cast<std::size_t>(c);
            const std::size_t got = read_full(in_fds[i], in_ptrs[i], want, in_pos, in_paths[c]);
            std::memset(in_ptrs[i] + got, 0, want - got);
            longest = std::max(longest, got);
        }
        const std::size_t frames = longest / w;
        if (frames == 0) break;
        for (std::size_t at = 0; at < frames * w; at += share) {
            const std::size_t n = std::min(share, frames * w - at) / w;
            gather(in_ptrs.data(), buf.get(), at, n, width, channels);
            swap(buf.get(), n * static_cast<std::size_t>(channels));
            write_full(out, buf.get(), n * frame_bytes, out_pos, out_path);
            out_pos += static_cast<off_t>(n * frame_bytes);
        }
        in_pos += static_cast<off_t>(want);
        if (longest < want) break;
    }
    for (int c = 0; c < channels; ++c) close(in_fds[static_cast<std::size_t>(c)]);
    close_out(out, out_path);
}

} // namespace

int main(int argc, char** argv) {
    options o;
    int i = 1;
    for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
        const std::string_view a = argv[i];
        if (a == "--swap") {
            o.swap = true;
        } else if (a == "--skip" && i + 1 < argc) {
            o.skip_bytes = parse_count(argv[++i], 0, 1 << 30, "--skip");
        } else {
            usage();
        }
    }
    if (i >= argc) usage();
    const std::string_view job = argv[i++];
    char* const* rest = argv + i;
    const int left = argc - i;

    if (job == "copy" || job == "flip") {
        if (left != 2) usage();
        if (job == "copy")
            one_to_one(o, 1, rest[0], rest[1], [](byte*, std::size_t) {});
        else
            one_to_one(o, 1, rest[0], rest[1], flip);
    } else if (job == "swap" || job == "rl") {
        if (left != 3) usage();
        const int width = parse_count(rest[0], 1, 8, "BYTES");
        const auto w = static_cast<std::size_t>(width);
        const swap_fn swap = pick_swap(width);
        if (job == "swap") {
            one_to_one(o, w, rest[1], rest[2], [&](byte* p, std::size_t n) { swap(p, n / w); });
        } else {
            const swap_fn also = pick_swap(o.swap ? width : 1);
            using pair_fn = void (*)(byte*, std::size_t);
            pair_fn pairs = nullptr;
            switch (width) {
            case 1: pairs = swap_channels_fixed<1>; break;
            case 2: pairs = swap_channels_fixed<2>; break;
            case 3: pairs = swap_channels_fixed<3>; break;
            case 4: pairs = swap_channels_fixed<4>; break;
            case 8: pairs = swap_channels_fixed<8>; break;
            default: fail("rl takes samples of 1, 2, 3, 4 or 8 bytes");
            }
            one_to_one(o, 2 * w, rest[1], rest[2], [&](byte* p, std::size_t n) {
                pairs(p, n / (2 * w));
                also(p, n / w);
            });
        }
    } else if (job == "split" || job == "join") {
        if (left < 2) usage();
        const int channels = parse_count(rest[0], 1, 64, "CHANNELS");
        const int width = parse_count(rest[1], 1, 8, "BYTES");
        if (left != 3 + channels) usage();
        if (job == "split") {
            split(o, channels, width, rest[2], rest + 3);
        } else {
            if (o.skip_bytes != 0) fail("join takes no --skip");
            join(o, channels, width, rest + 2, rest[2 + channels]);
        }
    } else {
        usage();
    }
    return 0;
}
