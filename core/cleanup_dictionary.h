// The clean-up's dictionary step: every pair applied in turn, longest
// spoken form first, each pair seeing the output of the pairs before it.
//
// Internal to the clean-up. Pure; any thread may call it. One search over
// the text for all spoken forms at once tells which pairs can apply at
// all; after a pair has replaced something, only the stretches around what
// it wrote are searched again, since a new occurrence of a later form must
// overlap one of them. The text is therefore scanned in full only for the
// pairs that do occur, however long the dictionary is.
#pragma once

#include "core/cleanup.h"
#include "core/cleanup_rules.h"

#include <span>
#include <string>
#include <vector>

namespace core::cleanup_detail {

// The pairs whose spoken form is not blank after trimming, ordered by the
// byte length of the (untrimmed) form, longest first, equal lengths in
// dictionary order.
std::vector<DictionaryReplacement> ordered_replacements(std::span<DictionaryReplacement const> replacements);

void apply_dictionary(WorkText& work, std::span<DictionaryReplacement const> replacements);

}
