#pragma once

#include "audio.h"
#include "chunk_carry.h"

#include <span>
#include <string>
#include <vector>

namespace sonmira {

// What the CLI says of the chunks an entry's outputs carry, on the line of
// each converted FILE and of -n: "; keeps bext (time 12:40:22.2), INFO;
// rewrites iXML (1 of 2 tracks); drops PEAK (channels changed)". Said once
// where every output carries alike, else output by output, each named.
// Empty where nothing is carried.
std::string carried_words(const std::vector<carried_chunks>& carried,
                          std::span<const std::string> outputs, container into);

} // namespace sonmira
