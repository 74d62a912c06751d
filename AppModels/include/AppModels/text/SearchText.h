#pragma once
// How the library compares what people typed and wrote: search by case-folded containment, titles
// in the file browser's order (case-insensitive, runs of digits by their value).

#include <string>
#include <string_view>

namespace clipmoor {

// The text without Unicode space separators and tabs at either end (line breaks stay), as a
// search field's text is taken.
std::string searchTrimmed(std::string_view text);

// The text case-folded, for containment tests: the haystack and the needle both go through it.
std::string caseFolded(std::string_view text);

// A byte string whose plain order is the title order of the user's locale (ICU's numeric collation
// at secondary strength: "Take 2" before "Take 10", case ignored). Equal titles give equal keys.
// `locale` is an ICU locale id; empty means the process's default.
std::string titleSortKey(std::string_view title, const std::string& locale = {});

}  // namespace clipmoor
