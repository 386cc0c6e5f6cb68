/*
 * Runs the clean-up steps one after another over a single work text, each taking the output of the
 * one before. The overload that takes raw pairs compiles them and hands on to the one that takes a
 * compiled dictionary, where the steps run. The dictionary goes first, so later rules also act on
 * its replacement texts.
 */
#include "core/cleanup.h"

#include "core/cleanup_dictionary.h"
#include "core/cleanup_rules.h"
#include "core/text.h"

namespace core {

namespace {

CleanupResult unchanged(std::string_view text)
{
    return { .original = std::string(text), .cleaned = std::string(text), .changed = false };
}

}

CompiledDictionary::CompiledDictionary()
    : m_matcher(std::make_unique<cleanup_detail::DictionaryMatcher const>(std::span<DictionaryReplacement const> {}))
{
}

CompiledDictionary::CompiledDictionary(std::span<DictionaryReplacement const> replacements)
    : m_matcher(std::make_unique<cleanup_detail::DictionaryMatcher const>(replacements))
{
}

// Defaulted here because the header merely declares `DictionaryMatcher`, and the unique_ptr needs
// the whole type to delete it. A moved-from object holds a null matcher, so `size()` and
// `matcher()` must not be called on it.
CompiledDictionary::~CompiledDictionary() = default;
CompiledDictionary::CompiledDictionary(CompiledDictionary&&) noexcept = default;
CompiledDictionary& CompiledDictionary::operator=(CompiledDictionary&&) noexcept = default;

std::size_t CompiledDictionary::size() const
{
    return m_matcher->size();
}

CleanupResult cleanup_text_with_fillers(std::string_view text, CleanupOptions const& options,
    std::span<DictionaryReplacement const> replacements, std::span<std::string const> fillers)
{
    // The replacements are not read with clean-up off.
    if (!options.enabled)
        return unchanged(text);
    return cleanup_text_with_fillers(text, options, CompiledDictionary(replacements), fillers);
}

CleanupResult cleanup_text_with_fillers(std::string_view text, CleanupOptions const& options,
    CompiledDictionary const& dictionary, std::span<std::string const> fillers)
{
    if (!options.enabled)
        return unchanged(text);
    CleanupResult result { .original = std::string(text), .cleaned = {}, .changed = false };

    cleanup_detail::WorkText work { .text = std::string(text), .scratch = {} };
    dictionary.matcher().apply(work);

    if (options.spoken_punctuation)
        cleanup_detail::apply_spoken_punctuation(work);

    if (options.remove_fillers) {
        for (std::string const& filler : fillers) {
            // A filler stored as " um " is matched as "um"; a blank one is skipped.
            std::string_view const phrase = trim(filler);
            if (!phrase.empty())
                cleanup_detail::apply_phrase_removal(work, phrase, is_ascii(phrase));
        }
    }

    if (options.remove_repetitions) {
        // Reads one buffer and fills the other; the swap then makes the output the next step's
        // input.
        cleanup_detail::remove_adjacent_repetitions_into(work.text, work.scratch);
        work.text.swap(work.scratch);
    }

    // No swap follows, so the finished text is in `scratch` from here on.
    cleanup_detail::normalize_whitespace_and_punctuation_into(work.text, work.scratch);

    // A transcript that cleans to nothing is worth more as it was heard.
    if (trim(work.scratch).empty())
        result.cleaned = result.original;
    else
        result.cleaned = std::move(work.scratch);
    result.changed = result.cleaned != result.original;
    return result;
}

}
