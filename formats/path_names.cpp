#include "path_names.h"

namespace sonmira {

namespace {

// Where the file name starts: one past the last '/', or 0.
std::size_t name_start(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Where the extension's dot is, or npos; a dot that starts the name is none.
std::size_t extension_dot(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == 0 ? std::string_view::npos : dot;
}

} // namespace

std::string_view file_name_of(std::string_view path) { return path.substr(name_start(path)); }

std::string_view directory_part_of(std::string_view path) {
    return path.substr(0, name_start(path));
}

std::string directory_of(std::string_view path) {
    const std::string_view part = directory_part_of(path);
    if (part.empty()) return ".";
    if (part.size() == 1) return "/";
    return std::string(part.substr(0, part.size() - 1));
}

std::string_view stem_of(std::string_view name) { return name.substr(0, extension_dot(name)); }

std::string_view extension_of(std::string_view name) {
    const std::size_t dot = extension_dot(name);
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

} // namespace sonmira
