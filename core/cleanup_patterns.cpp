/*
 * Finds which of many byte patterns occur in a text in one pass, with an Aho-Corasick automaton.
 * The constructor builds a trie, flattens its edges and then sets the failure and output links;
 * `search` follows these through `step` and sets marks. The order matters, because setting the
 * links already calls `step`, which reads the flattened edges and the root table. Marks add up
 * over searches and fit the set they were sized for.
 */
#include "core/cleanup_patterns.h"

#include <algorithm>
#include <utility>

namespace core::cleanup_detail {

PatternMarks::PatternMarks(PatternSet const& set)
    : m_occurred(set.pattern_count(), false)
    , m_reported(set.node_count(), false)
{
}

PatternSet::PatternSet(std::span<std::string_view const> patterns)
    : m_next_pattern(patterns.size(), NONE)
{
    // The trie, with the edges of each node gathered apart first.
    std::vector<std::vector<Edge>> edges(1);
    m_nodes.emplace_back();
    m_nodes[0].first_pattern = NONE;
    auto find_edge = [&](std::uint32_t node, unsigned char byte) -> std::uint32_t {
        for (Edge const& edge : edges[node]) {
            if (edge.byte == byte)
                return edge.target;
        }
        return NONE;
    };
    for (std::size_t index = 0; index < patterns.size(); ++index) {
        std::uint32_t node = 0;
        for (char c : patterns[index]) {
            auto const byte = static_cast<unsigned char>(c);
            std::uint32_t next = find_edge(node, byte);
            if (next == NONE) {
                next = static_cast<std::uint32_t>(m_nodes.size());
                m_nodes.emplace_back();
                m_nodes.back().first_pattern = NONE;
                edges.emplace_back();
                edges[node].push_back({ byte, next });
            }
            node = next;
        }
        // Equal patterns share their node.
        m_next_pattern[index] = m_nodes[node].first_pattern;
        // The newest index heads the list: if patterns 2 and 5 are equal, the node holds 5,
        // `m_next_pattern[5]` is 2 and `m_next_pattern[2]` is NONE.
        m_nodes[node].first_pattern = static_cast<std::uint32_t>(index);
    }

    for (std::uint32_t node = 0; node < m_nodes.size(); ++node) {
        // `child` gives up at the first larger byte, so the edges must be sorted.
        std::sort(edges[node].begin(), edges[node].end(), [](Edge a, Edge b) { return a.byte < b.byte; });
        m_nodes[node].edges_begin = static_cast<std::uint32_t>(m_edges.size());
        m_edges.insert(m_edges.end(), edges[node].begin(), edges[node].end());
        m_nodes[node].edges_end = static_cast<std::uint32_t>(m_edges.size());
    }

    // Bytes that start no pattern lead back to the root, so `step` has a node to return for them
    // too.
    m_root_next.fill(0);
    for (Edge const& edge : edges[0])
        m_root_next[edge.byte] = edge.target;

    // Failure and output links, breadth first so that every node's links
    // are set before its children need them.
    m_nodes[0].fail = 0;
    m_nodes[0].output_link = NONE;
    std::vector<std::uint32_t> queue;
    queue.reserve(m_nodes.size());
    // The root's children are set by hand: `step(0, byte)` would return the child itself, and a
    // node that fails to itself could make `step` loop without end.
    for (Edge const& edge : edges[0]) {
        m_nodes[edge.target].fail = 0;
        m_nodes[edge.target].output_link = NONE;
        queue.push_back(edge.target);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        std::uint32_t const parent = queue[head];
        for (Edge const& edge : edges[parent]) {
            std::uint32_t const fail = step(m_nodes[parent].fail, edge.byte);
            Node& node = m_nodes[edge.target];
            node.fail = fail;
            // With "she" and "he", the node of "she" fails to that of "he". A pattern ends there,
            // so it becomes the output link; otherwise that node's own link is taken over, which
            // skips nodes that end nothing.
            node.output_link = m_nodes[fail].first_pattern != NONE ? fail : m_nodes[fail].output_link;
            queue.push_back(edge.target);
        }
    }
}

std::uint32_t PatternSet::child(std::uint32_t node, unsigned char byte) const
{
    Node const& n = m_nodes[node];
    for (std::uint32_t i = n.edges_begin; i < n.edges_end; ++i) {
        if (m_edges[i].byte == byte)
            return m_edges[i].target;
        if (m_edges[i].byte > byte)
            break;
    }
    return NONE;
}

std::uint32_t PatternSet::step(std::uint32_t node, unsigned char byte) const
{
    // Falls back to ever shorter suffixes until one can be extended by `byte`. A byte adds at most
    // one level of depth and a fall-back takes at least one away, so a whole search stays linear
    // in the text.
    while (node != 0) {
        std::uint32_t const next = child(node, byte);
        if (next != NONE)
            return next;
        node = m_nodes[node].fail;
    }
    return m_root_next[byte];
}

void PatternSet::report(std::uint32_t node, PatternMarks& marks) const
{
    // A reported node's whole output chain was reported with it, so the
    // walk stops at the first one met again.
    for (; node != NONE && !marks.m_reported[node]; node = m_nodes[node].output_link) {
        for (std::uint32_t index = m_nodes[node].first_pattern; index != NONE; index = m_next_pattern[index])
            marks.m_occurred[index] = true;
        marks.m_reported[node] = true;
    }
}

void PatternSet::search(std::string_view text, PatternMarks& marks) const
{
    // Starts from the root, so an occurrence split between two calls is not found.
    std::uint32_t node = 0;
    for (char c : text) {
        node = step(node, static_cast<unsigned char>(c));
        if (node != 0 && !marks.m_reported[node])
            report(node, marks);
    }
}

}
