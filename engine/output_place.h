#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace sonmira {

// Whether the place an output goes to can take it, asked before anything
// is written: its directory exists and may be written by us, its name fits
// the file system, and nothing there that is a directory stands in its way;
// an existing file may be replaced by us (a sticky directory keeps other
// users' files). Each directory is asked once.
class output_places {
public:
    // 0 when the output can go there, else the errno its create would meet.
    // found: what the name leads to now, if anything (look_up_output).
    int refusal_for(const std::string& output, const std::optional<struct stat>& found);

private:
    struct directory_state {
        int error = 0;        // errno of the directory itself, 0 when it takes files
        bool sticky = false;  // others' files in it may not be replaced
        unsigned owner = 0;
    };
    const directory_state& directory(const std::string& path);

    std::unordered_map<std::string, directory_state> directories_;
};

} // namespace sonmira
