// Guess by content on headerless copies of recordings: speech spoken by
// espeak-ng, music-like chords and plucks made by sox with envelopes,
// brown and pink noise, takes that are mostly silence; each in every sample
// format (8 to 32-bit integers signed and unsigned, 32 and 64-bit floats,
// u-law, A-law, both byte orders) and in 1 to 8 channels (each channel its
// own recording), made with sox. Prints, per kind of material, how many
// came out exactly right (target: at least 95 %) and how many were clear,
// the clear ones that were wrong (target: none), the time per file
// (target: under 50 ms), and that white noise and digital silence are
// never answered clearly.
//
//   sonmira-content-bench [DIR]   (DIR: where the material is made; default a temporary one)
//
// CONTENT_BENCH_VERBOSE=1 also lists each file not read right or not clear.

#include "content_guess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace sonmira;
namespace fs = std::filesystem;

// Ties the layout a correct guess must name to the sox options that write it. Both halves of an
// entry have to describe the same layout, or a correct guess would be counted as wrong.
struct raw_format {
    sample_format format;
    const char* sox; // sox's options for it
};

using enum sample_coding;
using enum byte_order;

// Twenty layouts, so each kind of material gives 8 channel counts x 20 = 160 files. The 8-bit
// entries leave the byte order at its default, since same_reading() does not compare it for them.
const raw_format raw_formats[] = {
    {{.bits = 8, .coding = signed_int}, "-e signed -b 8"},
    {{.bits = 8, .coding = unsigned_int}, "-e unsigned -b 8"},
    {{.bits = 8, .coding = mu_law}, "-e u-law -b 8"},
    {{.bits = 8, .coding = a_law}, "-e a-law -b 8"},
    {{.bits = 16, .coding = signed_int, .order = little}, "-e signed -b 16 -L"},
    {{.bits = 16, .coding = signed_int, .order = big}, "-e signed -b 16 -B"},
    {{.bits = 16, .coding = unsigned_int, .order = little}, "-e unsigned -b 16 -L"},
    {{.bits = 16, .coding = unsigned_int, .order = big}, "-e unsigned -b 16 -B"},
    {{.bits = 24, .coding = signed_int, .order = little}, "-e signed -b 24 -L"},
    {{.bits = 24, .coding = signed_int, .order = big}, "-e signed -b 24 -B"},
    {{.bits = 24, .coding = unsigned_int, .order = little}, "-e unsigned -b 24 -L"},
    {{.bits = 24, .coding = unsigned_int, .order = big}, "-e unsigned -b 24 -B"},
    {{.bits = 32, .coding = signed_int, .order = little}, "-e signed -b 32 -L"},
    {{.bits = 32, .coding = signed_int, .order = big}, "-e signed -b 32 -B"},
    {{.bits = 32, .coding = unsigned_int, .order = little}, "-e unsigned -b 32 -L"},
    {{.bits = 32, .coding = unsigned_int, .order = big}, "-e unsigned -b 32 -B"},
    {{.bits = 32, .coding = ieee_float, .order = little}, "-e floating-point -b 32 -L"},
    {{.bits = 32, .coding = ieee_float, .order = big}, "-e floating-point -b 32 -B"},
    {{.bits = 64, .coding = ieee_float, .order = little}, "-e floating-point -b 64 -L"},
    {{.bits = 64, .coding = ieee_float, .order = big}, "-e floating-point -b 64 -B"},
};

const int channel_counts[] = {1, 2, 3, 4, 5, 6, 7, 8};

// Ends the whole program on the first failure, because a later step would otherwise measure a file
// that is absent or left from an earlier turn. The tool's own messages are discarded, so the
// printed command is what to run again by hand to see the cause.
void run(const std::string& command) {
    if (std::system((command + " 2>/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "content bench: failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::string q(const fs::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// Eight mono recordings of one kind, each of the same length.
struct material {
    const char* name;
    // measure() picks sources modulo 8, so a material must hold eight entries before it gets
    // there.
    std::vector<fs::path> sources;
};

material speech(const fs::path& dir) {
    const char* const voices[] = {"en", "en+f3", "en+m3", "de", "fr", "es", "en-us", "en+f5"};
    const char* const lines[] = {
        "The quick brown fox jumps over the lazy dog near the river bank.",
        "Please record the second take again, a little slower this time.",
        "Seven hundred and forty two samples were read from the device.",
        "Guten Morgen, wie geht es Ihnen heute in der schoenen Stadt?",
        "Bonjour tout le monde, nous allons commencer la repetition.",
        "Buenos dias, el concierto empieza a las ocho de la tarde.",
        "Testing, testing, one two three, can everyone hear me clearly?",
        "The microphone on the left is closer to the singer than the right."};
    material m{"speech", {}};
    for (int i = 0; i < 8; ++i) {
        const fs::path spoken = dir / ("spoken" + std::to_string(i) + ".wav");
        const fs::path out = dir / ("speech" + std::to_string(i) + ".wav");
        run(std::string("espeak-ng -v ") + voices[i] + " -w " + q(spoken) + " \"" + lines[i] + "\"");
        // Padding by 4 s before cutting at 3.5 s makes each take exactly 3.5 s, however short the
        // sentence came out. The common rate lets the takes be merged as channels of one file.
        run("sox " + q(spoken) + " -r 22050 " + q(out) + " pad 0 4 trim 0 3.5");
        m.sources.push_back(out);
    }
    return m;
}

material music(const fs::path& dir) {
    const char* const chords[] = {
        "pl G2 pl B2 pl D3 pl G3 pl D4 pl G4", "pl C3 pl E3 pl G3 pl C4",
        "pl A2 pl E3 pl A3 pl C4 pl E4",       "sine 220 sine 277 sine 330",
        "pl D3 pl F3 pl A3 pl D4",             "square 110 sine 440 sine 660",
        "pl E2 pl B2 pl E3 pl G3 pl B3",       "triangle 196 sine 247 sine 294"};
    material m{"music", {}};
    for (int i = 0; i < 8; ++i) {
        const fs::path out = dir / ("music" + std::to_string(i) + ".wav");
        // The notes one after another, as a strummed chord.
        std::string delays;
        const std::string chord = chords[i];
        // Walks the chord word by word: at is 0 and then the position of each space, k the number
        // of the word. A note is two words, its type and its pitch, so only even k adds a delay.
        // "pl C3 pl E3 pl G3 pl C4" has k from 0 to 7 and gives delays of 0, 0.06, 0.12 and 0.18
        // s.
        for (std::size_t at = 0, k = 0; at != std::string::npos; at = chord.find(' ', at + 1), ++k)
            if (k % 2 == 0) delays += " " + std::to_string(0.06 * static_cast<double>(k / 2));
        // synth makes one channel per note, which is why delay needs as many values as there are
        // notes; remix - then mixes them down to mono. The 1.5 s chord is played a second time by
        // repeat 1, giving 3 s. The peak level runs from -1 to -4 dB over the recordings.
        run("sox -n -r 44100 " + q(out) + " synth 1.5 " + chord + " delay" + delays +
            " remix - fade 0 1.5 .3 repeat 1 tremolo 3 40 norm -" + std::to_string(1 + i % 4));
        m.sources.push_back(out);
    }
    return m;
}

material noise(const fs::path& dir) {
    material m{"brown and pink noise", {}};
    for (int i = 0; i < 8; ++i) {
        const fs::path out = dir / ("noise" + std::to_string(i) + ".wav");
        // -R makes sox's random numbers the same on each run, so results can be compared between
        // runs. Level and bandwidth rise with i: volume 0.30 and a 2000 Hz cutoff for the first,
        // 0.86 and 12500 Hz for the last. Even numbers are brown noise, odd ones pink.
        run("sox -R -n -r 44100 -c 1 " + q(out) + " synth 3 " +
            (i % 2 == 0 ? "brownnoise" : "pinknoise") + " vol " + std::to_string(0.3 + 0.08 * i) +
            " lowpass " + std::to_string(2000 + 1500 * i));
        m.sources.push_back(out);
    }
    return m;
}

// Cuts its phrases out of the speech recordings, so speech() must have run in the same directory
// first.
material silence_heavy(const fs::path& dir, const material& spoken) {
    material m{"mostly silence", {}};
    for (int i = 0; i < 8; ++i) {
        const fs::path out = dir / ("quiet" + std::to_string(i) + ".wav");
        // A short phrase deep in digital silence, placed differently each time.
        run("sox " + q(spoken.sources[static_cast<std::size_t>(i)]) + " " + q(out) +
            " trim 0.3 0.8 pad " + std::to_string(1 + 0.4 * i) + " 6 trim 0 6");
        m.sources.push_back(out);
    }
    return m;
}

// Sounds that Debian packages install (desktop sounds, alerts) under
// /usr/share/sounds (or $CONTENT_BENCH_SOUNDS), where the machine has any
// sox can read: at most eight, each made mono at 22050 Hz.
material installed_sounds(const fs::path& dir) {
    material m{"installed sounds", {}};
    const char* const elsewhere = std::getenv("CONTENT_BENCH_SOUNDS");
    const fs::path root = elsewhere != nullptr ? elsewhere : "/usr/share/sounds";
    std::error_code error;
    if (!fs::is_directory(root, error)) return m;
    for (fs::recursive_directory_iterator it(root, error), end; it != end && m.sources.size() < 8;
         it.increment(error)) {
        if (error) break;
        const std::string extension = it->path().extension().string();
        if (!it->is_regular_file(error) || (extension != ".wav" && extension != ".oga" &&
                                            extension != ".ogg" && extension != ".flac"))
            continue;
        // Numbered by the sources accepted so far, so the output of a file sox could not read is
        // overwritten by the next candidate.
        const fs::path out = dir / ("installed" + std::to_string(m.sources.size()) + ".wav");
        const std::string command = "sox " + q(it->path()) + " -r 22050 -c 1 " + q(out) +
                                    " pad 0 3 trim 0 3 2>/dev/null";
        // Calls std::system directly instead of run(), since a sound that sox cannot read should
        // be passed over and not end the bench.
        if (std::system(command.c_str()) == 0) m.sources.push_back(out);
    }
    return m;
}

// Results over a set of files. seconds is a sum and slowest a maximum, so merging two tallies must
// treat them differently. In never_clear() clear_wrong counts every clear answer, as no answer can
// be right there, and right and clear stay 0.
struct tally {
    int files = 0;
    int right = 0;
    int clear = 0;
    int clear_wrong = 0;
    double seconds = 0;
    double slowest = 0;
};

bool same_reading(const content_reading& reading, const sample_format& format, int channels) {
    if (reading.channels != channels) return false;
    if (reading.format.bits != format.bits || reading.format.coding != format.coding) return false;
    // A single byte has no byte order, so for 8 bits whatever order the guess carries is accepted.
    return format.bits == 8 || reading.format.order == format.order;
}

std::string described(const content_reading& r) {
    // Indexed by the value of sample_coding, so the labels must stand in the order of its
    // enumerators. Signed 16-bit little-endian stereo comes out as "s16"-style parts in the order
    // bits, coding, order, channels: "16slex2".
    const char* const codings[] = {"s", "u", "f", "ulaw", "alaw"};
    return std::to_string(r.format.bits) + codings[static_cast<int>(r.format.coding)] +
           (r.format.bits > 8 ? (r.format.order == little ? "le" : "be") : "") + "x" +
           std::to_string(r.channels);
}

// Only guess_content() lies between the two clock readings; making the file with sox is not part
// of the time per file.
content_guess timed_guess(const fs::path& file, tally& t) {
    const auto start = std::chrono::steady_clock::now();
    content_guess guess = guess_content(file.string());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.seconds += seconds;
    t.slowest = std::max(t.slowest, seconds);
    ++t.files;
    return guess;
}

void print_tally(const char* name, const tally& t) {
    std::printf("%-22s %4d files  %5.1f %% right  %5.1f %% clear  %d clear and wrong  "
                "%5.1f ms per file (slowest %5.1f)\n",
                name, t.files, 100.0 * t.right / std::max(1, t.files),
                100.0 * t.clear / std::max(1, t.files), t.clear_wrong,
                1000 * t.seconds / std::max(1, t.files), 1000 * t.slowest);
}

// Writes every layout for every channel count from one merged recording and scores the guesses.
// merged.wav and take.raw are overwritten on each turn, so two calls must not run at once in the
// same directory. With copied set, only the four even counts are used, giving 80 files.
tally measure(const material& m, const fs::path& dir, bool verbose, bool copied = false) {
    tally t;
    for (const int channels : channel_counts) {
        if (copied && channels % 2 != 0) continue;
        // Each channel its own recording, rotated so that every count
        // starts from another one; copied: each pair of channels the same
        // recording (a mono take saved as stereo).
        const fs::path merged = dir / "merged.wav";
        std::string inputs;
        for (int c = 0; c < channels; ++c) {
            inputs += ' ';
            // For 3 channels this takes sources 3, 4 and 5; for 8 it wraps round to 0 to 7.
            // Copied, 4 channels take 4, 4, 5 and 5.
            inputs += q(m.sources[static_cast<std::size_t>(((copied ? c / 2 : c) + channels) % 8)]);
        }
        // sox -M refuses a single input, so mono goes through a plain conversion.
        if (channels == 1)
            run("sox" + inputs + " " + q(merged));
        else
            run("sox -M" + inputs + " " + q(merged));
        for (const raw_format& raw : raw_formats) {
            const fs::path file = dir / "take.raw";
            run("sox " + q(merged) + " -t raw " + raw.sox + " " + q(file));
            const content_guess guess = timed_guess(file, t);
            // Only the first reading counts. An empty list is a miss, and it also counts as clear
            // and wrong if the guess calls itself clear.
            const bool right = !guess.readings.empty() &&
                               same_reading(guess.readings.front(), raw.format, channels);
            t.right += right ? 1 : 0;
            t.clear += guess.clear ? 1 : 0;
            t.clear_wrong += guess.clear && !right ? 1 : 0;
            if (verbose && (!right || !guess.clear)) {
                content_reading want{.format = raw.format, .channels = static_cast<std::uint16_t>(channels)};
                std::printf("  %s %s:", m.name, described(want).c_str());
                for (std::size_t i = 0; i < std::min<std::size_t>(3, guess.readings.size()); ++i)
                    std::printf(" %s %.2f", described(guess.readings[i]).c_str(),
                                guess.readings[i].roughness);
                std::printf("%s\n", guess.clear ? " (clear)" : "");
            }
        }
    }
    return t;
}

// White noise and digital silence in every format and count: none clear.
tally never_clear(const fs::path& dir, const char* what, const std::string& synth) {
    tally t;
    for (const int channels : channel_counts)
        for (const raw_format& raw : raw_formats) {
            const fs::path file = dir / "nothing.raw";
            // Noise of its own in each channel (one synth each).
            std::string effect = synth;
            // Appends the last word once per extra channel: "synth 2 whitenoise" becomes "synth 2
            // whitenoise whitenoise whitenoise" for 3 channels. The silence effects do not start
            // with synth and stay as they are.
            if (effect.find("synth") == 0)
                for (int c = 1; c < channels; ++c) effect += effect.substr(effect.rfind(' '));
            // -D: no dither, which would fill silence with the lowest bit.
            const bool undithered = effect.rfind("-D ", 0) == 0;
            // -D is an option of sox and not an effect, so it is taken off the front of the effect
            // here and put before the output file below.
            if (undithered) effect = effect.substr(3);
            // The null input -n has no end of its own; the length of 2 s comes from the effect,
            // either synth 2 or trim 0 2.
            run("sox -R -n -r 44100 -c " + std::to_string(channels) + " -t raw " + raw.sox +
                (undithered ? " -D " : " ") + q(file) + " " + effect);
            const content_guess guess = timed_guess(file, t);
            t.clear_wrong += guess.clear ? 1 : 0;
            if (guess.clear && std::getenv("CONTENT_BENCH_VERBOSE") != nullptr) {
                content_reading made{.format = raw.format, .channels = static_cast<std::uint16_t>(channels)};
                std::printf("  %s %s: %s %.2f, %s %.2f\n", what, described(made).c_str(),
                            described(guess.readings[0]).c_str(), guess.readings[0].roughness,
                            described(guess.readings[1]).c_str(), guess.readings[1].roughness);
            }
        }
    std::printf("%-22s %4d files  %d answered clearly (target: 0)  %5.1f ms per file\n", what,
                t.files, t.clear_wrong, 1000 * t.seconds / std::max(1, t.files));
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const bool verbose = std::getenv("CONTENT_BENCH_VERBOSE") != nullptr;
    fs::path dir;
    if (argc > 1) {
        dir = argv[1];
        fs::create_directories(dir);
    } else {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char name[] = "/tmp/sonmira-content-XXXXXX";
        if (::mkdtemp(name) == nullptr) return 1;
        dir = name;
    }
    // Kept under its own name because it is used twice more: as raw material for silence_heavy()
    // and for the run with copied pairs.
    const material spoken = speech(dir);
    std::vector<material> kinds = {spoken, music(dir), noise(dir), silence_heavy(dir, spoken)};
    material installed = installed_sounds(dir);
    if (installed.sources.empty()) {
        std::printf("(no sounds under /usr/share/sounds to measure on)\n");
    } else {
        // Fewer than eight: the channels of a count take them again, in
        // turn, each copy later by a tenth of a second more.
        const std::size_t found = installed.sources.size();
        // With 3 sounds found, entry 3 is sound 0 delayed by 0.3 s and entry 7 is sound 1 delayed
        // by 0.7 s. The delay keeps a repeated sound from being identical to its original, and
        // trim holds the length at 3 s.
        for (std::size_t i = found; i < 8; ++i) {
            const fs::path later = dir / ("installed" + std::to_string(i) + ".wav");
            run("sox " + q(installed.sources[i % found]) + " " + q(later) + " delay " +
                std::to_string(0.1 * static_cast<double>(i)) + " trim 0 3");
            installed.sources.push_back(later);
        }
        kinds.push_back(installed);
    }
    tally all;
    std::printf("Guess by content: the best reading against the one each file was made in\n");
    for (const material& m : kinds) {
        const tally t = measure(m, dir, verbose);
        print_tally(m.name, t);
        all.files += t.files;
        all.right += t.right;
        all.clear += t.clear;
        all.clear_wrong += t.clear_wrong;
        all.seconds += t.seconds;
        all.slowest = std::max(all.slowest, t.slowest);
    }
    print_tally("all recordings", all);
    // Printed for information only: this tally is not added to all and so has no part in the
    // verdict.
    print_tally("speech, pairs copied", measure(spoken, dir, verbose, true));
    const tally white = never_clear(dir, "white noise", "synth 2 whitenoise");
    const tally silent = never_clear(dir, "digital silence", "-D trim 0 2");
    const tally dithered = never_clear(dir, "dithered silence", "trim 0 2");
    // Whole-number form of the 95 % test: with four kinds there are 640 files and 608 must be
    // right. The time limit applies to the mean over the recordings, not to the slowest file or to
    // the noise and silence runs.
    const bool met = all.right * 100 >= all.files * 95 && all.clear_wrong == 0 &&
                     white.clear_wrong == 0 && silent.clear_wrong == 0 && dithered.clear_wrong == 0 &&
                     all.seconds / all.files < 0.05;
    std::printf("targets (>= 95 %% right, no clear wrong answer, none on noise or silence, "
                "< 50 ms per file): %s\n",
                met ? "met" : "NOT met");
    // Only the temporary directory is removed; one named on the command line keeps its material
    // for inspection.
    if (argc <= 1) fs::remove_all(dir);
    return 0;
}
