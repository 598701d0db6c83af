#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sonmira::test {

using bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temp directory, removed with
// everything in it when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // path()/name as a string
    std::string file(const std::string& name) const;

private:
    std::filesystem::path path_;
};

void write_file(const std::string& path, const bytes& content);
bytes read_file(const std::string& path);
// n bytes counting 0, 1, 2, ... modulo 251 (a prime, so no frame length
// lines up with the period).
bytes counting_bytes(std::size_t n, std::uint8_t start = 0);
// Concatenates byte runs and string literals into one fixture.
bytes concat(std::initializer_list<bytes> parts);
bytes text(const std::string& s); // the characters of s as bytes, no terminator
bytes le16(std::uint16_t v);
bytes le32(std::uint32_t v);
bytes be16(std::uint16_t v);
bytes be32(std::uint32_t v);

// What a shell command prints on its standard output (its errors dropped),
// the line ends and blanks at its end dropped.
std::string output_of(const std::string& command);

} // namespace sonmira::test
