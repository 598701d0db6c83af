/*
 * Keeps one temporary directory for the whole process: the first call of scratch() makes it, put()
 * writes an input there and returns its path, and the destructor removes it at normal exit.
 */
#include "fuzz_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace sonmira::fuzz {

scratch_dir::scratch_dir() {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/sonmira-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path only after this call
    // succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string scratch_dir::put(const std::string& name, const std::uint8_t* data,
                             std::size_t size) const {
    const std::string path = file(name);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::abort();
    // An empty input skips the write and still leaves an empty file.
    if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);
    return path;
}

void scratch_dir::clear() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
        std::filesystem::remove(entry.path(), ignored);
}

const scratch_dir& scratch() {
    static const scratch_dir dir;
    return dir;
}

} // namespace sonmira::fuzz
