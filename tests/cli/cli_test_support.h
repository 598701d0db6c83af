#pragma once

#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sonmira::test {

// The file names in a directory, sorted; hidden ones (a ".NAME.part") included.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
inline std::vector<std::string> names_in(const temp_dir& dir) {
    return names_in(dir.path());
}

// Our output sounds as sox's reference does: libsndfile reads the same
// channels, rate and frames, sample for sample.
inline void expect_same_sound(const std::string& ours_path, const std::string& sox_path) {
    const sndfile_view ours = read_with_sndfile(ours_path);
    const sndfile_view sox = read_with_sndfile(sox_path);
    ASSERT_TRUE(ours.opened) << ours.error;
    ASSERT_TRUE(sox.opened) << sox.error;
    EXPECT_EQ(ours.channels, sox.channels);
    EXPECT_EQ(ours.sample_rate, sox.sample_rate);
    EXPECT_EQ(ours.frames, sox.frames);
    EXPECT_TRUE(ours.samples == sox.samples);
}

inline std::string last_line(const std::string& text) {
    std::string trimmed = text;
    if (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const auto newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

inline std::uint32_t le32_at(const bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// A path as one word of a shell command line. (Built by appending: GCC 12
// warns wrongly about a chain of + around a string in some callers.)
inline std::string q(const std::string& path) {
    std::string word(1, '\'');
    word += path;
    word += '\'';
    return word;
}

// Each '@' of text replaced by the directory and a '/'.
inline std::string in_dir(std::string text, const temp_dir& dir) {
    const std::string prefix = dir.path().string() + "/";
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + prefix.size()))
        text.replace(at, 1, prefix);
    return text;
}

} // namespace sonmira::test
