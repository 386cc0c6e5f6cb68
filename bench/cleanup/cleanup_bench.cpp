// Clean-up throughput on dictated transcripts, and on texts built to make
// a naive scan quadratic. Sizes are in characters; every pair of sizes is
// 10x apart, so the times should be too.
#include "core/cleanup.h"
#include "core/text.h"
#include "core/utf8.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> const DEFAULT_FILLERS { "嗯", "呃", "额", "那个", "就是", "you know", "um", "uh", "er", "like" };

constexpr core::CleanupOptions ALL_ON { .enabled = true, .remove_fillers = true, .remove_repetitions = true, .spoken_punctuation = true };

// Phrases of a dictated working session: Chinese with English terms,
// fillers, spoken marks, repeated words and the odd line break.
constexpr std::array<std::string_view, 24> PHRASES {
    "嗯 我们今天先看一下", "那个 模型 的 效果", "逗号", "然后 用 gpt 跑 一下 测试", "句号", "换行",
    "um I I think the the latency is fine", "就是 说 大模型 推理 比较 慢", "问号", "you know it works",
    "我 我 觉得 欧凯", "code review 明天 做", "冒号", "第一 部署 第二 回滚", "分号", "like 这样 可以 吗",
    "感叹号", "把 transformer 换成 rnn", "左括号 备注 右括号", "呃 再 确认 一下 deadline", "顿号",
    "Hello hello world", "额 数据集 已经 准备好", "chatgpt 和 copilot 都 试过",
};

// Repeats pieces until the text holds at least `characters` characters,
// then cuts it there.
template<typename NextPiece>
std::string text_of(std::size_t characters, NextPiece next_piece)
{
    std::string text;
    std::size_t count = 0;
    while (count < characters) {
        std::string_view const piece = next_piece();
        text += piece;
        count += core::scalar_count(piece);
    }
    return std::string(core::first_scalars(text, characters));
}

std::string transcript(std::size_t characters)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, PHRASES.size() - 1);
    std::string phrase;
    return text_of(characters, [&] {
        phrase = fmt::format("{} ", PHRASES[pick(random)]);
        return std::string_view(phrase);
    });
}

// 200 pairs: the terms the transcript uses plus generated ones of both
// kinds (letters and digits, which match as whole words, and Chinese).
struct Dictionary {
    std::vector<std::string> storage;
    std::vector<core::DictionaryReplacement> pairs;
};

Dictionary dictionary()
{
    Dictionary d;
    std::array<std::pair<std::string_view, std::string_view>, 8> const used { {
        { "gpt", "GPT" }, { "欧凯", "OK" }, { "模型", "model" }, { "大模型", "LLM" }, { "transformer", "Transformer" },
        { "rnn", "RNN" }, { "chatgpt", "ChatGPT" }, { "copilot", "Copilot" },
    } };
    for (auto [from, to] : used) {
        d.storage.emplace_back(from);
        d.storage.emplace_back(to);
    }
    static constexpr std::array<std::string_view, 10> hanzi { "数", "据", "训", "练", "评", "测", "部", "署", "接", "口" };
    for (std::size_t i = d.storage.size() / 2; i < 200; ++i) {
        if (i % 2) {
            d.storage.push_back(fmt::format("term{}x", i));
        } else {
            d.storage.push_back(fmt::format("{}{}{}", hanzi[i % 10], hanzi[(i / 10) % 10], hanzi[(i / 3) % 10]));
        }
        d.storage.push_back(fmt::format("Term{}", i));
    }
    for (std::size_t i = 0; i < d.storage.size(); i += 2)
        d.pairs.push_back({ .from = d.storage[i], .to = d.storage[i + 1] });
    return d;
}

void run(benchmark::State& state, std::string const& text, std::span<core::DictionaryReplacement const> pairs)
{
    for (auto _ : state) {
        core::CleanupResult result = core::cleanup_text_with_fillers(text, ALL_ON, pairs, DEFAULT_FILLERS);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["chars"] = static_cast<double>(core::scalar_count(text));
}

void BM_CleanupTranscript(benchmark::State& state)
{
    std::string const text = transcript(static_cast<std::size_t>(state.range(0)));
    Dictionary const d = dictionary();
    run(state, text, d.pairs);
}
BENCHMARK(BM_CleanupTranscript)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Every position holds an occurrence that the boundary rule rejects.
void BM_CleanupRejectedEverywhere(benchmark::State& state)
{
    std::size_t const n = static_cast<std::size_t>(state.range(0));
    std::string text(n, 'a');
    std::string const long_form(200, 'a');
    std::vector<core::DictionaryReplacement> const pairs { { .from = long_form, .to = "x" } };
    run(state, text, pairs);
}
BENCHMARK(BM_CleanupRejectedEverywhere)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Doubled fillers and spoken marks touch each other everywhere.
void BM_CleanupTouchingWords(benchmark::State& state)
{
    std::size_t const n = static_cast<std::size_t>(state.range(0));
    std::string const text = text_of(n, [] { return std::string_view("嗯嗯那个那个逗号逗号umumum"); });
    run(state, text, {});
}
BENCHMARK(BM_CleanupTouchingWords)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// One line of repeated words and punctuation; nothing to search for.
void BM_CleanupRepeatedWords(benchmark::State& state)
{
    std::size_t const n = static_cast<std::size_t>(state.range(0));
    std::string const text = text_of(n, [] { return std::string_view("Word word ， 。 "); });
    run(state, text, {});
}
BENCHMARK(BM_CleanupRepeatedWords)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A text that is all leading marks and blanks.
void BM_CleanupLeadingMarks(benchmark::State& state)
{
    std::size_t const n = static_cast<std::size_t>(state.range(0));
    std::string const text = text_of(n, [] { return std::string_view("， 、；："); }) + "x";
    run(state, text, {});
}
BENCHMARK(BM_CleanupLeadingMarks)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A dictionary of `entries` random Chinese spoken forms (two to four
// characters of the common block) with ASCII replacements: a large personal
// dictionary, nearly none of whose entries occur in a given dictation.
Dictionary random_chinese_dictionary(std::size_t entries)
{
    std::mt19937 random(31);
    std::uniform_int_distribution<char32_t> character(0x4E00, 0x9FA5);
    std::uniform_int_distribution<int> length(2, 4);
    Dictionary d;
    d.storage.reserve(entries * 2);
    for (std::size_t i = 0; i < entries; ++i) {
        std::string spoken;
        for (int n = length(random); n > 0; --n)
            core::append_utf8(spoken, character(random));
        d.storage.push_back(std::move(spoken));
        d.storage.push_back(fmt::format("Term{}", i));
    }
    for (std::size_t i = 0; i < d.storage.size(); i += 2)
        d.pairs.push_back({ .from = d.storage[i], .to = d.storage[i + 1] });
    return d;
}

constexpr std::size_t kDictationCharacters = 300;

// One dictation's clean-up with the pairs as they are: the matcher is
// built for the call, as the dictation road did before it kept one.
void BM_CleanupDictationLargeDictionaryRebuilt(benchmark::State& state)
{
    std::string const text = transcript(kDictationCharacters);
    Dictionary const d = random_chinese_dictionary(static_cast<std::size_t>(state.range(0)));
    run(state, text, d.pairs);
    state.counters["entries"] = static_cast<double>(d.pairs.size());
}
BENCHMARK(BM_CleanupDictationLargeDictionaryRebuilt)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same with the dictionary compiled once, as the application keeps it
// until the dictionary changes.
void BM_CleanupDictationLargeDictionaryCompiled(benchmark::State& state)
{
    std::string const text = transcript(kDictationCharacters);
    Dictionary const d = random_chinese_dictionary(static_cast<std::size_t>(state.range(0)));
    core::CompiledDictionary const compiled(d.pairs);
    for (auto _ : state) {
        core::CleanupResult result = core::cleanup_text_with_fillers(text, ALL_ON, compiled, DEFAULT_FILLERS);
        benchmark::DoNotOptimize(result);
    }
    state.counters["entries"] = static_cast<double>(d.pairs.size());
}
BENCHMARK(BM_CleanupDictationLargeDictionaryCompiled)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What a change of the dictionary costs once: compiling it.
void BM_CompileLargeDictionary(benchmark::State& state)
{
    Dictionary const d = random_chinese_dictionary(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        core::CompiledDictionary compiled(d.pairs);
        benchmark::DoNotOptimize(compiled);
    }
}
BENCHMARK(BM_CompileLargeDictionary)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
