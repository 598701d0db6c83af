#pragma once

#include "file_stream.h"

#include <string>

namespace sonmira {

// An output written under a temporary name beside its final one
// (".<name>.part") and renamed onto the final name only when finished, so a
// crash never leaves a short file that looks complete and an existing file
// is replaced only by a finished one.
class output_file {
public:
    output_file() = default;
    ~output_file(); // removes the temporary file unless committed
    output_file(output_file&&) noexcept;
    output_file& operator=(output_file&&) noexcept;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // Throws "Datei <final_path> kann nicht erstellt werden".
    static output_file create(const std::string& final_path);
    // The temporary name create uses for final_path.
    static std::string temp_path_for(const std::string& final_path);

    file_stream& stream() { return stream_; }
    const std::string& final_path() const { return final_path_; }
    bool is_open() const { return stream_.is_open(); }
    // Closes and renames onto the final name. Throws the create error when
    // the rename fails (the temporary file is then removed).
    void commit();
    // Closes and removes the temporary file.
    void discard();

private:
    file_stream stream_;
    std::string final_path_;
    std::string temp_path_; // empty once committed or discarded
};

} // namespace sonmira
