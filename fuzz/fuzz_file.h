#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonmira::fuzz {

// The readers work on files, so every input is written to one scratch file
// on a memory file system (when there is one) and read back from there.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes data to file(name) and returns the file's path.
    std::string put(const std::string& name, const std::uint8_t* data, std::size_t size) const;
    // Removes every file in the directory.
    void clear() const;

private:
    std::string path_;
};

// One directory for the whole fuzzing process.
const scratch_dir& scratch();

} // namespace sonmira::fuzz
