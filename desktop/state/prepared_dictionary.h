// The personal dictionary as the dictation road uses it, prepared once for
// each revision of the stored dictionary: the entries, and the clean-up's
// compiled matcher, whose building grows with the dictionary while a
// clean-up with it does not.
//
// `AppState` keeps the last preparation behind a lock of its own, taken
// after the repository lock; a preparation itself is immutable and shared,
// so any thread may read it after the lock is released.
#pragma once

#include "core/cleanup.h"
#include "desktop/repository/dictionary_entry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace desktop {

struct PreparedDictionary {
    std::vector<DictionaryEntry> entries;
    core::CompiledDictionary cleanup;

    static std::shared_ptr<PreparedDictionary const> of(std::span<DictionaryEntry const> entries);
    // No entries: what stands in without a repository.
    static std::shared_ptr<PreparedDictionary const> empty();
};

class PreparedDictionaryCache {
public:
    // The kept preparation when it was made at `revision`; otherwise one
    // made now of `entries`, which is kept in its place.
    std::shared_ptr<PreparedDictionary const> at(std::uint64_t revision, std::span<DictionaryEntry const> entries);

private:
    std::uint64_t m_revision { 0 };
    std::shared_ptr<PreparedDictionary const> m_prepared;
};

}
