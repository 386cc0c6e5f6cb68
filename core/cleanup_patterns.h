// A set of byte patterns searched for all at once (Aho-Corasick), telling
// which of them occur in a text.
//
// Internal to the clean-up, where it spares the dictionary one pass over
// the text per entry: most entries of a personal dictionary do not occur in
// a given transcript. The automaton is built once per dictionary and never
// changes afterwards, so any number of threads may search it at once; what
// one clean-up has found lives in its own `PatternMarks`. Building takes
// time linear in the patterns' total length, a search time linear in the
// text searched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace core::cleanup_detail {

class PatternSet;

// What the searches of one clean-up have found in a `PatternSet`.
class PatternMarks {
public:
    explicit PatternMarks(PatternSet const& set);

    // Whether pattern `index` occurred in any text searched so far.
    bool occurred(std::size_t index) const { return m_occurred[index]; }

private:
    friend class PatternSet;
    std::vector<bool> m_occurred;
    // Per node: its patterns and those of its output chain are marked
    // already.
    std::vector<bool> m_reported;
};

class PatternSet {
public:
    // Every pattern must be non-empty.
    explicit PatternSet(std::span<std::string_view const> patterns);

    // Notes in `marks` every pattern that occurs in `text`. Matching
    // restarts at the start of `text`, so a piece of a larger text can be
    // searched on its own; what earlier searches noted stays noted.
    void search(std::string_view text, PatternMarks& marks) const;

    std::size_t pattern_count() const { return m_next_pattern.size(); }
    std::size_t node_count() const { return m_nodes.size(); }

private:
    struct Node {
        std::uint32_t edges_begin { 0 };
        std::uint32_t edges_end { 0 };
        std::uint32_t fail { 0 };
        // Nearest node on the failure chain (itself excluded) where a
        // pattern ends, or NONE.
        std::uint32_t output_link { 0 };
        // First pattern ending at this node, chained through m_next_pattern.
        std::uint32_t first_pattern { 0 };
    };
    struct Edge {
        unsigned char byte;
        std::uint32_t target;
    };

    static constexpr std::uint32_t NONE = UINT32_MAX;

    std::uint32_t child(std::uint32_t node, unsigned char byte) const;
    std::uint32_t step(std::uint32_t node, unsigned char byte) const;
    void report(std::uint32_t node, PatternMarks& marks) const;

    std::vector<Node> m_nodes;
    std::vector<Edge> m_edges;
    std::vector<std::uint32_t> m_next_pattern;
    // The root's transitions for every byte, the step taken most often.
    std::array<std::uint32_t, 256> m_root_next {};
};

}
