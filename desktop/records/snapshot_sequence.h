// The ordering mark of the records the pages are sent: every status
// snapshot, model-download status and browser-runtime status is stamped,
// while the lock of the state it copies is held, with a number from one
// process-wide counter. Of two records of one kind, the one with the higher
// mark shows the later state, whichever reached a page first (events and
// command replies travel separately). 0 means "not stamped": a record built
// without its state's lock (a fallback) carries no mark. Any thread.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

inline constexpr char const* kSequenceKey = "sequence";

// A record's mark. It tells when a record was built, not what it shows, so
// two records that show the same state compare equal whatever their marks.
struct SnapshotSequence {
    std::uint64_t value { 0 };

    bool operator==(SnapshotSequence const&) const { return true; }
};

// The next mark; the first is 1.
SnapshotSequence next_snapshot_sequence();

// Appends the mark as the record's last key, when it carries one; the
// record's own keys stay as they are.
void append_sequence(nlohmann::ordered_json& json, SnapshotSequence sequence);

}
