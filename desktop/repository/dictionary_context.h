// The recognition context built from the personal dictionary: the terms the
// recogniser should expect, longest spoken forms first, packed into a text
// of bounded length.
//
// Pure; any thread may call it (the repository calls it under its lock).
#pragma once

#include "desktop/repository/dictionary_entry.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace desktop {

// Each entry gives its trimmed replacement, then its trimmed spoken form;
// a term whose lower-case form came before is left out, and a term that
// would push the text past `max_length` characters is passed over so a
// later, shorter one may still fit. None when nothing fits.
std::optional<std::string> build_dictionary_context(std::span<DictionaryEntry const> entries, std::size_t max_length);

}
