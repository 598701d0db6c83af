#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sonmira::test {

// What libsndfile, an independent reader, makes of a file.
struct sndfile_view {
    bool opened = false;
    std::string error;
    int channels = 0;
    int sample_rate = 0;
    std::int64_t frames = 0;
    int major_format = 0; // SF_FORMAT_WAV, SF_FORMAT_AIFF, ...
    int subtype = 0;      // SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, ...
    std::vector<int> samples; // every sample, interleaved, scaled to 32 bits
};
sndfile_view read_with_sndfile(const std::string& path);

// Writes interleaved samples (16- or 24-bit values held in ints) with
// libsndfile. format is a full SF_FORMAT_* combination.
void write_with_sndfile(const std::string& path, int format, int channels, int sample_rate,
                        const std::vector<int>& samples_unscaled, int bits);
// The same, with string fields (SF_STR_COMMENT, SF_STR_TITLE, ...) set
// before any sample is written, so they land in the header.
void write_with_sndfile(const std::string& path, int format, int channels, int sample_rate,
                        const std::vector<int>& samples_unscaled, int bits,
                        const std::vector<std::pair<int, std::string>>& strings);

// Runs sox with the given arguments; returns its exit status.
int run_sox(const std::string& arguments);
// Runs ffmpeg quietly (no banner, errors only) with the given arguments;
// returns its exit status.
int run_ffmpeg(const std::string& arguments);

} // namespace sonmira::test
