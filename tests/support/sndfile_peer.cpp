/*
 * Writes and reads audio files through libsndfile and starts the sox and ffmpeg command lines for
 * tests. The reader reports a failed open in the view it returns, while the writer throws
 * std::runtime_error. Both exchange 32-bit ints with libsndfile, but the writer's input is
 * unscaled, so a 1 written as 16-bit PCM reads back as 65536.
 */
#include "sndfile_peer.h"

#include <cstdlib>
#include <sndfile.h>
#include <stdexcept>

namespace sonmira::test {

sndfile_view read_with_sndfile(const std::string& path) {
    sndfile_view view;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        view.error = sf_strerror(nullptr);
        return view;
    }
    view.opened = true;
    view.channels = info.channels;
    view.sample_rate = info.samplerate;
    view.frames = info.frames;
    view.major_format = info.format & SF_FORMAT_TYPEMASK;
    view.subtype = info.format & SF_FORMAT_SUBMASK;
    // Counted in items, not frames: 100 stereo frames need 200 ints.
    view.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_read_int(file, view.samples.data(), info.frames * info.channels);
    // Cuts the vector to what was read, so a truncated file shows fewer samples.
    view.samples.resize(static_cast<std::size_t>(got));
    sf_close(file);
    return view;
}

void write_with_sndfile(const std::string& path, int format, int channels, int sample_rate,
                        const std::vector<int>& samples_unscaled, int bits) {
    write_with_sndfile(path, format, channels, sample_rate, samples_unscaled, bits, {});
}

void write_with_sndfile(const std::string& path, int format, int channels, int sample_rate,
                        const std::vector<int>& samples_unscaled, int bits,
                        const std::vector<std::pair<int, std::string>>& strings) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sample_rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(std::string("sf_open: ") + sf_strerror(nullptr));
    for (const auto& [kind, value] : strings) {
        if (sf_set_string(file, kind, value.c_str()) != 0) {
            // The throw would skip the close at the end, so the handle is closed first.
            sf_close(file);
            throw std::runtime_error("sf_set_string failed for " + path);
        }
    }
    // Values move to the top bits, where libsndfile expects them: with bits 16, -1 becomes
    // 0xFFFF0000. bits must be 1 to 32, as a shift by 32 is undefined.
    std::vector<int> scaled(samples_unscaled.size());
    for (std::size_t i = 0; i < scaled.size(); ++i)
        scaled[i] = static_cast<int>(static_cast<unsigned>(samples_unscaled[i]) << (32 - bits));
    sf_write_int(file, scaled.data(), static_cast<sf_count_t>(scaled.size()));
    sf_close(file);
}

int run_sox(const std::string& arguments) {
    const std::string command = std::string(SOX_EXECUTABLE) + " " + arguments;
    return std::system(command.c_str());
}

int run_ffmpeg(const std::string& arguments) {
    const std::string command =
        std::string(FFMPEG_EXECUTABLE) + " -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str());
}

} // namespace sonmira::test
