// The tables of the model download: the error sentences, the model source
// from the environment, the file labels and the status record's JSON.
#include "core/json_writer.h"
#include "desktop/model_download/download_error.h"
#include "desktop/model_download/download_progress_reporter.h"
#include "desktop/model_download/model_download_status.h"
#include "desktop/model_download/model_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

struct ErrorCase {
    char const* text;
    char const* sentence;
};

class FormatDownloadError : public testing::TestWithParam<ErrorCase> { };

TEST_P(FormatDownloadError, TestsTheLowerCasedTextInOrder)
{
    EXPECT_EQ(desktop::format_download_error(GetParam().text), GetParam().sentence) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatDownloadError,
    testing::Values(
        ErrorCase { "vocab.json: HTTP 429 Too Many Requests for vocab.json: rate limit reached", "下载服务暂时繁忙，请稍后重试。" },
        ErrorCase { "RATE LIMIT", "下载服务暂时繁忙，请稍后重试。" },
        ErrorCase { "429 and timed out", "下载服务暂时繁忙，请稍后重试。" },
        ErrorCase { "weights.safetensors: timed out: Operation too slow", "模型下载超时；请检查网络后继续下载。" },
        ErrorCase { "Connection Timeout while connecting", "模型下载超时；请检查网络后继续下载。" },
        ErrorCase { "weights.safetensors: pwrite: No space left on device", "磁盘空间不足；请至少留出 3 GB 可用空间。" },
        ErrorCase { "SPACE", "磁盘空间不足；请至少留出 3 GB 可用空间。" },
        ErrorCase { "no space, could not connect", "磁盘空间不足；请至少留出 3 GB 可用空间。" },
        ErrorCase { "config.json: could not connect: Failed to connect to 127.0.0.1 port 9", "无法连接模型下载服务，请检查网络后重试。" },
        ErrorCase { "dns lookup failed: Could not resolve host: hub", "无法连接模型下载服务，请检查网络后重试。" },
        ErrorCase { "DNS", "无法连接模型下载服务，请检查网络后重试。" },
        ErrorCase { "HTTP 404 for config.json", "模型下载没有完成：HTTP 404 for config.json" },
        ErrorCase { "Ünknown FAILURE", "模型下载没有完成：Ünknown FAILURE" },
        ErrorCase { "", "模型下载没有完成：" }));

using Environment = std::map<std::string, std::string>;

platform::EnvironmentLookup lookup(Environment values)
{
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        auto it = values.find(std::string(name));
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

struct SourceCase {
    char const* name;
    Environment environment;
    std::optional<desktop::ModelSource> expected; // none: "模型下载源配置无效。"
};

class ModelSourceFromEnvironment : public testing::TestWithParam<SourceCase> { };

TEST_P(ModelSourceFromEnvironment, SplitsTheIdAtItsFirstSlash)
{
    auto source = desktop::model_source(lookup(GetParam().environment));
    if (GetParam().expected) {
        ASSERT_TRUE(source.has_value()) << source.error();
        EXPECT_EQ(*source, *GetParam().expected);
    } else {
        EXPECT_EQ(source.error(), "模型下载源配置无效。");
    }
}

std::string const kRevision = "0123456789abcdef0123456789abcdef01234567";

INSTANTIATE_TEST_SUITE_P(Cases, ModelSourceFromEnvironment,
    testing::Values(
        SourceCase { "Set", { { "ZORVANE_MODEL_REPOSITORY", "owner/model" }, { "ZORVANE_MODEL_REVISION", kRevision } }, desktop::ModelSource { "owner", "model", kRevision } },
        SourceCase { "SlashInTheName", { { "ZORVANE_MODEL_REPOSITORY", "a/b/c" }, { "ZORVANE_MODEL_REVISION", "refs/pr/1" } }, desktop::ModelSource { "a", "b/c", "refs/pr/1" } },
        SourceCase { "EmptyRevisionAsGiven", { { "ZORVANE_MODEL_REPOSITORY", "a/b" }, { "ZORVANE_MODEL_REVISION", "" } }, desktop::ModelSource { "a", "b", "" } },
        SourceCase { "NoSlash", { { "ZORVANE_MODEL_REPOSITORY", "model" } }, std::nullopt },
        SourceCase { "EmptyId", { { "ZORVANE_MODEL_REPOSITORY", "" } }, std::nullopt },
        SourceCase { "EmptyOwner", { { "ZORVANE_MODEL_REPOSITORY", "/model" } }, std::nullopt },
        SourceCase { "EmptyName", { { "ZORVANE_MODEL_REPOSITORY", "owner/" } }, std::nullopt },
        SourceCase { "DotDotOwner", { { "ZORVANE_MODEL_REPOSITORY", "../model" } }, std::nullopt },
        SourceCase { "DotName", { { "ZORVANE_MODEL_REPOSITORY", "owner/." } }, std::nullopt },
        SourceCase { "DotDotRevision", { { "ZORVANE_MODEL_REPOSITORY", "a/b" }, { "ZORVANE_MODEL_REVISION", ".." } }, std::nullopt }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(ModelSource, UnsetOrInvalidUtf8VariablesFallBackToTheBuild)
{
    auto const built_in = std::string(desktop::built_in_model_repository());
    auto const slash = built_in.find('/');
    desktop::ModelSource expected { built_in.substr(0, slash), built_in.substr(slash + 1), std::string(desktop::built_in_model_revision()) };
    EXPECT_EQ(desktop::model_source({}).value(), expected);
    EXPECT_EQ(desktop::model_source(lookup({ { "ZORVANE_MODEL_REPOSITORY", "own\xffr/x" }, { "ZORVANE_MODEL_REVISION", "\xfe" } })).value(), expected);
    EXPECT_FALSE(built_in.empty());
    EXPECT_FALSE(desktop::built_in_model_revision().empty());
}

TEST(DownloadFileLabel, NamesWeightsVocabularyAndConfiguration)
{
    std::map<std::string, std::string> const expected {
        { "weights.safetensors", "模型权重" },
        { "sub/weights.safetensors", "模型权重" },
        { "tokenizer_config.json", "语言词表" },
        { "tokenizer.json", "语言词表" },
        { "vocab.json", "语言词表" },
        { "merges.txt", "模型配置" },
        { "config.json", "模型配置" },
        { "quantization_config.json", "模型配置" },
        { "vocab.json.bak", "模型配置" },
    };
    for (auto const& [name, label] : expected)
        EXPECT_EQ(desktop::download_file_label(name), label) << name;
}

TEST(ModelDownloadStatusJson, KeepsTheKeysInOrderAndWritesAbsentValuesAsNull)
{
    desktop::ModelDownloadStatus status {
        .phase = desktop::ModelDownloadPhase::Downloading,
        .downloadedBytes = 12,
        .totalBytes = 2'505'000'000,
        .message = "正在连接模型下载服务…",
        .modelPath = "/models/Qwen3-ASR-1.7B-8bit",
    };
    EXPECT_EQ(status.to_json_value().dump(),
        R"({"phase":"downloading","installed":false,"supported":true,"downloadedBytes":12,"totalBytes":2505000000,"bytesPerSecond":null,"currentFile":null,"message":"正在连接模型下载服务…","modelPath":"/models/Qwen3-ASR-1.7B-8bit"})");
    status.bytesPerSecond = std::nan("");
    EXPECT_TRUE(status.to_json_value()["bytesPerSecond"].is_null());
    status.bytesPerSecond = 1.5e6;
    status.currentFile = "模型权重";
    EXPECT_EQ(status.to_json_value()["bytesPerSecond"], 1.5e6);
    EXPECT_EQ(status.to_json_value()["currentFile"], "模型权重");
}

TEST(ModelDownloadStatusJson, AStampedRecordWritesEveryValueThenTheMark)
{
    desktop::ModelDownloadStatus const status {
        .phase = desktop::ModelDownloadPhase::Verifying,
        .installed = true,
        .supported = false,
        .downloadedBytes = 2'505'000'000,
        .totalBytes = 3'000'000'000,
        .bytesPerSecond = 1234.5,
        .currentFile = "模型权重",
        .message = "引号\"与\\反斜线",
        .modelPath = "/models/Qwen3-ASR-1.7B-8bit",
        .sequence = { 42 },
    };
    EXPECT_EQ(core::json::write_compact(status.to_json_value()),
        R"({"phase":"verifying","installed":true,"supported":false,"downloadedBytes":2505000000,"totalBytes":3000000000,"bytesPerSecond":1234.5,"currentFile":"模型权重","message":"引号\"与\\反斜线","modelPath":"/models/Qwen3-ASR-1.7B-8bit","sequence":42})");
}

TEST(ModelDownloadPhase, HasTheWireNames)
{
    using desktop::ModelDownloadPhase;
    std::vector<std::pair<ModelDownloadPhase, char const*>> const names {
        { ModelDownloadPhase::NotInstalled, "notInstalled" }, { ModelDownloadPhase::Downloading, "downloading" },
        { ModelDownloadPhase::Verifying, "verifying" }, { ModelDownloadPhase::Ready, "ready" },
        { ModelDownloadPhase::Cancelled, "cancelled" }, { ModelDownloadPhase::Failed, "failed" },
    };
    for (auto const& [phase, name] : names)
        EXPECT_EQ(core::json::wire_name(phase), name);
}

}
