/*
 * Makes one table entry into a file by running sox or ffmpeg in the caller's directory. The prefix
 * of the entry picks the command: "S " and "S4 " synthesise their own tone, "S2 " and the F forms
 * convert in.wav, which the first call in a directory makes. A step that fails ends in an empty
 * path.
 */
#include "made_sources.h"

#include "sndfile_peer.h"

#include <algorithm>
#include <filesystem>

namespace sonmira::test {

namespace {

// Replaces the first occurrence of `from` in the file by `to` (same length).
bool patch(const std::string& path, const std::string& from, const std::string& to) {
    bytes content = read_file(path);
    const bytes needle = text(from);
    const auto at = std::search(content.begin(), content.end(), needle.begin(), needle.end());
    if (at == content.end()) return false;
    std::copy(to.begin(), to.end(), at);
    write_file(path, content);
    return true;
}

} // namespace

std::string make_source(const made_source& source, const temp_dir& dir) {
    const std::string out = dir.file(source.name);
    const std::string make = source.make;
    const std::string in = dir.file("in.wav");
    if (!std::filesystem::exists(in) &&
        run_sox("-q -n -r 44100 -c 2 -b 16 " + in + " synth 0.05 sine 440 sine 1000") != 0)
        return {};
    // Drops the prefix with its blank: args(3) of "S4 -b 16" is "-b 16".
    const auto args = [&](std::size_t from) { return make.substr(from); };
    int status = 0;
    if (make.rfind("S4 ", 0) == 0)
        status = run_sox("-q -n -r 48000 -c 4 " + args(3) + " " + out +
                         " synth 0.05 sine 300 sine 500 sine 700 sine 900");
    else if (make.rfind("S2 ", 0) == 0)
        status = run_sox("-q " + in + " " + args(3) + " " + out);
    else if (make.rfind("S ", 0) == 0)
        status = run_sox("-q -n -r 44100 -c 1 " + args(2) + " " + out + " synth 0.05 sine 440");
    else
        status = run_ffmpeg("-i " + in + " " + args(2) + " " + out);
    if (status != 0) return {};
    // Made with the same arguments as none.aifc; only the four letters differ, so no chunk size
    // changes.
    if (std::string(source.name) == "twos.aifc" && !patch(out, "NONE", "twos")) return {};
    return out;
}

} // namespace sonmira::test
