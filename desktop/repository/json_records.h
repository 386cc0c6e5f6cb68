// The one field list of each of the repository's records (Settings,
// DictionaryEntry, HistoryEntry, ImportReport, RepositoryFile): the strict
// JSON reader reads them by it, json_list.h writes them by it, members in
// this order.
//
// Reading, Settings takes every absent member from the defaults (its three
// older "chatgpt..." spellings select the same fields); a history entry may
// leave out the refinement details; everything else is required. Include
// this to read or write one of these records.
#pragma once

#include "core/json_reader.h"
#include "desktop/records/recognition.h"
#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/dictionary_import.h"
#include "desktop/repository/history_entry.h"
#include "desktop/repository/repository_file.h"
#include "desktop/repository/settings.h"

#include <tuple>

// Every field has a default, so a file written before a setting existed still reads. The keys are
// the stored format: renaming one without keeping the old spelling as an alias cuts existing files
// off from their value. An alias serves reading only; writing uses the first key.
template<>
struct core::json::Record<desktop::Settings> {
    using S = desktop::Settings;
    static constexpr std::string_view name = "Settings";
    // A tuple, because each field has a type of its own. The writer walks it by index while
    // compiling, so the order here is the order in the file.
    static constexpr auto fields = std::tuple {
        field("autoLoadModel", &S::autoLoadModel).or_default(),
        field("cleanupEnabled", &S::cleanupEnabled).or_default(),
        field("removeFillers", &S::removeFillers).or_default(),
        field("fillerWords", &S::fillerWords).or_default(),
        field("removeRepetitions", &S::removeRepetitions).or_default(),
        field("spokenPunctuation", &S::spokenPunctuation).or_default(),
        field("textRefinerProvider", &S::textRefinerProvider).or_default(),
        field("codexModel", &S::codexModel).or_default(),
        field("codexReasoningEffort", &S::codexReasoningEffort).or_default(),
        field("codexSpeed", &S::codexSpeed).or_default(),
        field("chatGptModel", &S::chatGptModel).or_default().alias("chatgptModel"),
        field("chatGptReasoningEffort", &S::chatGptReasoningEffort).or_default().alias("chatgptReasoningEffort"),
        field("chatGptBrowserDebug", &S::chatGptBrowserDebug).or_default().alias("chatgptBrowserDebug"),
        field("historyEnabled", &S::historyEnabled).or_default(),
        field("historyLimit", &S::historyLimit).or_default(),
        field("shortcutBinding", &S::shortcutBinding).or_default(),
        field("shortcutMode", &S::shortcutMode).or_default(),
    };
};

// No field has a default, so one stored entry that lacks a member fails the read, and the
// repository then refuses to open the whole file. A field added here needs `or_default()` if files
// already written are to stay readable.
template<>
struct core::json::Record<desktop::DictionaryEntry> {
    using D = desktop::DictionaryEntry;
    static constexpr std::string_view name = "DictionaryEntry";
    static constexpr auto fields = std::tuple {
        field("id", &D::id),
        field("spoken", &D::spoken),
        field("replacement", &D::replacement),
        field("createdAt", &D::createdAt),
        field("updatedAt", &D::updatedAt),
    };
};

// The entry is written flat. Fields with two member pointers reach through `recognition`, so
// `entry.recognition.rawText` stands as "rawText" beside "id", not inside a nested object. Moving
// a member between the two structs therefore changes the pointers here but not the file.
template<>
struct core::json::Record<desktop::HistoryEntry> {
    using H = desktop::HistoryEntry;
    using R = desktop::Recognition;
    static constexpr std::string_view name = "HistoryEntry";
    // "latencySeconds" is required and must be a number, which is why the repository replaces a
    // non-finite one before storing: it would be written as null and not read back. "wasCleaned"
    // follows "timestamp" although it belongs to the recognition; this list alone sets the order.
    static constexpr auto fields = std::tuple {
        field("id", &H::id),
        field("rawText", &H::recognition, &R::rawText),
        field("finalText", &H::recognition, &R::finalText),
        field("language", &H::recognition, &R::language),
        field("source", &H::recognition, &R::source),
        field("durationSeconds", &H::recognition, &R::durationSeconds),
        field("latencySeconds", &H::recognition, &R::latencySeconds),
        field("refinementProvider", &H::recognition, &R::refinementProvider).or_default(),
        field("semanticRefined", &H::recognition, &R::semanticRefined).or_default(),
        field("refinementLatencySeconds", &H::recognition, &R::refinementLatencySeconds),
        field("refinementModel", &H::recognition, &R::refinementModel),
        field("refinementModelFallback", &H::recognition, &R::refinementModelFallback).or_default(),
        field("timestamp", &H::timestamp),
        field("wasCleaned", &H::recognition, &R::wasCleaned),
    };
};

// Written only (the reply of a dictionary import).
template<>
struct core::json::Record<desktop::ImportReport> {
    using R = desktop::ImportReport;
    static constexpr std::string_view name = "ImportReport";
    // The reply says "moreErrors" where the member is `more_errors`: whoever reads it depends on
    // the key, so the member can be renamed freely. "errors" holds plain strings, not records, so
    // the writer takes it as an ordinary member.
    static constexpr auto fields = std::tuple {
        field("imported", &R::imported),
        field("skipped", &R::skipped),
        field("cancelled", &R::cancelled),
        field("errors", &R::errors),
        field("moreErrors", &R::more_errors),
    };
};

// The root of the data file. "settings" is written as a nested object and the two lists as arrays
// of objects, each by its own field list above, so a change to one of those changes this file's
// format as well. All four members are required, and the repository opens the file only when
// "version" equals the version it supports.
template<>
struct core::json::Record<desktop::RepositoryFile> {
    using F = desktop::RepositoryFile;
    static constexpr std::string_view name = "RepositoryFile";
    static constexpr auto fields = std::tuple {
        field("version", &F::version),
        field("settings", &F::settings),
        field("dictionary", &F::dictionary),
        field("history", &F::history),
    };
};
