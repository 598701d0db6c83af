#pragma once

#include "audio.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sonmira {

// Guess by content: how a headerless file's bytes are best read as sound.
// Every width, coding, byte order and channel count from 1 to 8 that the
// size allows is tried on stretches spread over the file, and scored by
// how its samples behave: a recording moves in small steps from one sample
// to the next of its channel, while a wrong width, byte order, coding or
// channel count turns it into jumps (noise). Floats must be in range, and
// no reading may make a channel out of bytes that never change beside one
// that does (the zero low bytes of a widened sample).

struct content_reading {
    sample_format format;
    std::uint16_t channels = 1;
    // Mean over the channels of log2(RMS step to the next sample / RMS
    // distance from the channel's mean): a smooth recording lies near -3,
    // white noise near +0.5 (steps of two independent samples).
    double roughness = 0;
};

struct content_guess {
    // The readings that the size allows and that pass, best first.
    std::vector<content_reading> readings;
    // How much smoother the best reading is than the second (in the units
    // of roughness); infinity for a lone reading, 0 for none.
    double margin = 0;
    // The best reading is smooth and beats the second by a margin that no
    // wrong reading came near on the recordings it was measured on.
    bool clear = false;
    // Every sample of every reading is the same: digital silence (or bytes
    // that never change) tells nothing.
    bool silent = false;
};

// A stretch of the file as read, at its offset in the file.
struct content_window {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// The stretches read: all of a small file, else this many of this size at
// evenly spaced offsets. Of what was read, only the blocks richest in byte
// values are scored: silence and near-silence tell nothing of any reading.
inline constexpr int content_windows = 8;
inline constexpr std::int64_t content_window_bytes = 128 * 1024;
inline constexpr std::int64_t content_block_bytes = 4096;
inline constexpr int content_blocks = 32;

// The most channels a content guess tries.
inline constexpr std::uint16_t content_max_channels = 8;

// Reads the stretches of the file at path, its first skip_bytes not being
// audio, and decides. Throws sonmira_error (cannot_open, cannot_read).
content_guess guess_content(const std::string& path, std::int64_t skip_bytes = 0);
// The decision on the stretches given, every byte of them scored (the
// choice of the richest blocks is guess_content's); data_bytes: the
// audio's size (the file's after the skip), which every frame size must
// divide.
content_guess guess_content_of(std::span<const content_window> windows, std::int64_t data_bytes,
                               std::int64_t skip_bytes = 0);

// The readings of a guess that keep accepts (those that agree with the
// settings a user gave), best first, and whether the best of them is clear.
content_guess readings_where(const content_guess& guess,
                             const std::function<bool(const content_reading&)>& keep);

} // namespace sonmira
