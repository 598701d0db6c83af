#include "path_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace sonmira {
namespace {

// Each path as the callers meet them: names the user typed, names the
// output rules made, with the separators doubled or at the root.
struct path_case {
    std::string_view path;
    std::string_view file_name;
    std::string_view directory_part;
    std::string_view directory;
};

constexpr path_case path_cases[] = {
    {.path = "take.wav", .file_name = "take.wav", .directory_part = "", .directory = "."},
    {.path = "in/take.wav", .file_name = "take.wav", .directory_part = "in/", .directory = "in"},
    {.path = "/take.wav", .file_name = "take.wav", .directory_part = "/", .directory = "/"},
    {.path = "//take.wav", .file_name = "take.wav", .directory_part = "//", .directory = "/"},
    {.path = "a/b/c.aif", .file_name = "c.aif", .directory_part = "a/b/", .directory = "a/b"},
    // A doubled separator is kept as written: a run shows names as given.
    {.path = "a//c.aif", .file_name = "c.aif", .directory_part = "a//", .directory = "a/"},
    {.path = "in.d/take", .file_name = "take", .directory_part = "in.d/", .directory = "in.d"},
    {.path = "dir/", .file_name = "", .directory_part = "dir/", .directory = "dir"},
    {.path = "", .file_name = "", .directory_part = "", .directory = "."},
};

TEST(path_names, split_at_the_last_slash) {
    for (const path_case& c : path_cases) {
        SCOPED_TRACE(std::string(c.path));
        EXPECT_EQ(file_name_of(c.path), c.file_name);
        EXPECT_EQ(directory_part_of(c.path), c.directory_part);
        EXPECT_EQ(directory_of(c.path), c.directory);
    }
}

struct name_case {
    std::string_view name;
    std::string_view stem;
    std::string_view extension;
};

constexpr name_case name_cases[] = {
    {.name = "take.wav", .stem = "take", .extension = "wav"},
    {.name = "take.L.wav", .stem = "take.L", .extension = "wav"},
    {.name = "take", .stem = "take", .extension = ""},
    // A hidden file's dot starts its name and is no extension.
    {.name = ".wav", .stem = ".wav", .extension = ""},
    {.name = ".take.aif", .stem = ".take", .extension = "aif"},
    {.name = "take.", .stem = "take", .extension = ""},
    {.name = "", .stem = "", .extension = ""},
};

TEST(path_names, stem_and_extension_at_the_last_dot) {
    for (const name_case& c : name_cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(stem_of(c.name), c.stem);
        EXPECT_EQ(extension_of(c.name), c.extension);
    }
}

} // namespace
} // namespace sonmira
