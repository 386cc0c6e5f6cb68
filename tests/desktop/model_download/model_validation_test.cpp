// validate_model_directory in the order of its checks, read_json,
// install_staged_model and model_directory_size.
#include "desktop/model_download/model_install.h"
#include "desktop/model_download/model_validation.h"
#include "model_fixture.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using model_test::write_model;

// Each spoil function gets a directory that write_model has just filled, so a row states only its
// own damage and the result it expects. The name ends up in the test's name, so it must be unique
// and made of letters and digits.
struct ValidationCase {
    char const* name;
    std::function<void(fs::path const&)> spoil;
    // "{dir}" stands for the model directory; empty: the directory passes.
    std::string expected;
};

// Error texts hold the full path, which is known only once the scratch directory exists, so a row
// writes a placeholder instead. With a model at /tmp/s/model, "{dir}/config.json ..." becomes
// "/tmp/s/model/config.json ...". Only the first placeholder is replaced; a text without one comes
// back unchanged.
std::string with_directory(std::string text, fs::path const& directory)
{
    // The 5 is the length of "{dir}" and must change along with the placeholder.
    if (auto at = text.find("{dir}"); at != std::string::npos)
        text.replace(at, 5, directory.string());
    return text;
}

void write(fs::path const& path, std::string const& text)
{
    test_support::write_file(path, text);
}

class ValidateModelDirectory : public testing::TestWithParam<ValidationCase> { };

// The model is a child of the scratch directory, not the scratch directory itself, so a row can
// remove it whole or put a file in its place.
TEST_P(ValidateModelDirectory, AnswersTheFirstFailingCheck)
{
    test_support::ScratchDirectory scratch;
    auto const model = scratch.path() / "model";
    write_model(model);
    GetParam().spoil(model);
    auto result = desktop::validate_model_directory(model);
    if (GetParam().expected.empty()) {
        // The streamed error() is evaluated only when the expectation fails, which is just when
        // the result holds an error to read.
        EXPECT_TRUE(result.has_value()) << result.error();
    } else {
        // ASSERT rather than EXPECT: it ends the test before the next line could read an error
        // from a result that has none.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), with_directory(GetParam().expected, model));
    }
}

// One text is shared by a wrong model type, wrong bits and a wrong group size, so a row expecting
// it shows that the content was refused, not which field caused it. A new row should therefore
// break one field and keep the others valid.
auto const kIncompatible = "模型版本与当前识别引擎不兼容。";

INSTANTIATE_TEST_SUITE_P(Cases, ValidateModelDirectory,
    testing::Values(
        ValidationCase { "Valid", [](fs::path const&) {}, "" },
        ValidationCase { "NoDirectory", [](fs::path const& d) { fs::remove_all(d); }, "没有找到模型目录。" },
        ValidationCase { "AFileInstead", [](fs::path const& d) { fs::remove_all(d); write(d, "x"); }, "没有找到模型目录。" },
        ValidationCase { "NoConfig", [](fs::path const& d) { fs::remove(d / "config.json"); }, "模型文件不完整：缺少 config.json。" },
        ValidationCase { "NoMerges", [](fs::path const& d) { fs::remove(d / "merges.txt"); }, "模型文件不完整：缺少 merges.txt。" },
        ValidationCase { "NoQuantization", [](fs::path const& d) { fs::remove(d / "quantization_config.json"); }, "模型文件不完整：缺少 quantization_config.json。" },
        ValidationCase { "NoTokenizer", [](fs::path const& d) { fs::remove(d / "tokenizer_config.json"); }, "模型文件不完整：缺少 tokenizer_config.json。" },
        ValidationCase { "NoVocab", [](fs::path const& d) { fs::remove(d / "vocab.json"); }, "模型文件不完整：缺少 vocab.json。" },
        ValidationCase { "NoWeights", [](fs::path const& d) { fs::remove(d / "weights.safetensors"); }, "模型文件不完整：缺少 weights.safetensors。" },
        ValidationCase { "MissingFilesInListOrder", [](fs::path const& d) { fs::remove(d / "vocab.json"); fs::remove(d / "merges.txt"); }, "模型文件不完整：缺少 merges.txt。" },
        ValidationCase { "ADirectoryForAFile", [](fs::path const& d) { fs::remove(d / "vocab.json"); fs::create_directory(d / "vocab.json"); }, "模型文件不完整：缺少 vocab.json。" },
        ValidationCase { "LinkedFilesAreFollowed", [](fs::path const& d) { fs::rename(d / "vocab.json", d / "real-vocab"); fs::create_symlink("real-vocab", d / "vocab.json"); }, "" },
        ValidationCase { "DanglingLink", [](fs::path const& d) { fs::remove(d / "vocab.json"); fs::create_symlink("nowhere", d / "vocab.json"); }, "模型文件不完整：缺少 vocab.json。" },
        ValidationCase { "WeightsOneByteShort", [](fs::path const& d) { fs::resize_file(d / "weights.safetensors", 1'999'999'999); }, "模型权重文件不完整。" },
        ValidationCase { "WeightsShortBeforeBadJson", [](fs::path const& d) { fs::resize_file(d / "weights.safetensors", 10); write(d / "config.json", "{"); }, "模型权重文件不完整。" },
        ValidationCase { "ConfigNotJson", [](fs::path const& d) { write(d / "config.json", "model_type=qwen3_asr"); }, "{dir}/config.json 不是有效的模型配置：expected value at line 1 column 1" },
        ValidationCase { "ConfigTruncated", [](fs::path const& d) { write(d / "config.json", R"({"model_type": "qwen)"); }, "{dir}/config.json 不是有效的模型配置：EOF while parsing a string at line 1 column 20" },
        ValidationCase { "ConfigNotUtf8", [](fs::path const& d) { write(d / "config.json", "{\"model_type\": \"qwen3_asr\xff\"}"); }, "{dir}/config.json 不是有效的模型配置：stream did not contain valid UTF-8" },
        ValidationCase { "ConfigBeforeQuantization", [](fs::path const& d) { write(d / "config.json", "["); write(d / "quantization_config.json", "["); }, "{dir}/config.json 不是有效的模型配置：EOF while parsing a list at line 1 column 1" },
        ValidationCase { "QuantizationNotJson", [](fs::path const& d) { write(d / "quantization_config.json", ""); }, "{dir}/quantization_config.json 不是有效的模型配置：EOF while parsing a value at line 1 column 0" },
        ValidationCase { "OtherModelType", [](fs::path const& d) { write(d / "config.json", R"({"model_type": "qwen2_audio"})"); }, kIncompatible },
        ValidationCase { "ModelTypeNotAString", [](fs::path const& d) { write(d / "config.json", R"({"model_type": 3})"); }, kIncompatible },
        ValidationCase { "ModelTypeNested", [](fs::path const& d) { write(d / "config.json", R"({"text": {"model_type": "qwen3_asr"}})"); }, kIncompatible },
        ValidationCase { "ConfigAnArray", [](fs::path const& d) { write(d / "config.json", R"([{"model_type": "qwen3_asr"}])"); }, kIncompatible },
        ValidationCase { "BitsAsFloat", [](fs::path const& d) { write(d / "quantization_config.json", R"({"bits": 8.0, "group_size": 64})"); }, kIncompatible },
        ValidationCase { "BitsWithExponent", [](fs::path const& d) { write(d / "quantization_config.json", R"({"bits": 8e0, "group_size": 64})"); }, kIncompatible },
        ValidationCase { "BitsAsText", [](fs::path const& d) { write(d / "quantization_config.json", R"({"bits": "8", "group_size": 64})"); }, kIncompatible },
        ValidationCase { "BitsNegative", [](fs::path const& d) { write(d / "quantization_config.json", R"({"bits": -8, "group_size": 64})"); }, kIncompatible },
        ValidationCase { "BitsFour", [](fs::path const& d) { write(d / "quantization_config.json", R"({"bits": 4, "group_size": 64})"); }, kIncompatible },
        ValidationCase { "BitsMissing", [](fs::path const& d) { write(d / "quantization_config.json", R"({"group_size": 64})"); }, kIncompatible },
        ValidationCase { "GroupSizeFraction", [](fs::path const& d) { write(d / "quantization_config.json", R"({"bits": 8, "group_size": 64.5})"); }, kIncompatible },
        ValidationCase { "GroupSize32", [](fs::path const& d) { write(d / "quantization_config.json", R"({"bits": 8, "group_size": 32})"); }, kIncompatible },
        ValidationCase { "RepeatedKeyKeepsTheLast", [](fs::path const& d) { write(d / "quantization_config.json", R"({"bits": 4, "bits": 8, "group_size": 64})"); }, "" }),
    [](auto const& info) { return std::string(info.param.name); });

// A missing file and a directory both fail while reading, not while parsing, so the text starts
// with the path and ends with the system's own wording. On Linux a directory can be opened for
// reading and fails only at the read, so that later failure has to be reported as well.
TEST(ReadJson, NamesThePathAndTheSystemError)
{
    test_support::ScratchDirectory scratch;
    auto missing = scratch.path() / "none.json";
    EXPECT_EQ(desktop::read_json(missing).error(), "无法读取 " + missing.string() + "：No such file or directory");
    EXPECT_EQ(desktop::read_json(scratch.path()).error(), "无法读取 " + scratch.path().string() + "：Is a directory");
}

// The size is a sum over the known file names, not over whatever the directory holds. A missing
// file, or a missing directory, lowers the sum instead of raising an error.
TEST(ModelDirectorySize, SumsTheSixFilesAndCountsMissingOnesAsNothing)
{
    test_support::ScratchDirectory scratch;
    write_model(scratch.path(), 2'000'000'123);
    // These 1000 bytes belong to none of the six files, so the expected sums leave them out.
    test_support::write_file(scratch.path() / "other.bin", std::string(1000, 'x'));
    EXPECT_EQ(desktop::model_directory_size(scratch.path()), 2'000'000'123 + model_test::small_files_bytes());
    // With the weights gone, only the five small files are left to count.
    fs::remove(scratch.path() / "weights.safetensors");
    EXPECT_EQ(desktop::model_directory_size(scratch.path()), model_test::small_files_bytes());
    EXPECT_EQ(desktop::model_directory_size(scratch.path() / "absent"), 0u);
}

// Staging and model paths are siblings in one scratch directory, so a rename between them stays on
// one file system. m_scratch must be declared first: both paths are built from it, and it is
// destroyed after them. Nothing is created at m_model here; each test decides what the install
// finds there.
class InstallStagedModel : public testing::Test {
protected:
    // Every test starts with a complete staged model; the one that needs it gone removes it again.
    void SetUp() override { write_model(m_staging); }

    test_support::ScratchDirectory m_scratch;
    fs::path m_staging { m_scratch.path() / "Qwen3-ASR-1.7B-8bit.download" };
    fs::path m_model { m_scratch.path() / "Qwen3-ASR-1.7B-8bit" };
};

// The staging directory has to be gone afterwards, which tells a move from a copy, and the moved
// files must still pass the full validation.
TEST_F(InstallStagedModel, RenamesTheStagingDirectoryWhenThereIsNoModel)
{
    ASSERT_TRUE(desktop::install_staged_model(m_staging, m_model).has_value());
    EXPECT_FALSE(fs::exists(m_staging));
    EXPECT_TRUE(desktop::validate_model_directory(m_model).has_value());
}

// A valid model already in place counts as success although nothing is installed, and the staged
// copy is not deleted.
TEST_F(InstallStagedModel, LeavesAValidModelAndTheStagingDirectoryAlone)
{
    // The weights get an explicit size instead of the default used for staging, so the file size
    // read at the end shows that the existing model was kept.
    write_model(m_model, 2'100'000'000);
    ASSERT_TRUE(desktop::install_staged_model(m_staging, m_model).has_value());
    EXPECT_TRUE(fs::exists(m_staging));
    EXPECT_EQ(fs::file_size(m_model / "weights.safetensors"), 2'100'000'000u);
}

// A directory holding only a note is no valid model, yet it may hold something of the user's. The
// install therefore returns an error and keeps both the note and the staged files, so a retry
// needs no new download.
TEST_F(InstallStagedModel, RefusesAnIncompleteModelAndTouchesNothing)
{
    fs::create_directories(m_model);
    test_support::write_file(m_model / "notes.txt", "mine");
    auto result = desktop::install_staged_model(m_staging, m_model);
    EXPECT_EQ(result.error(), "模型目录已经存在但文件不完整。请先移走该目录后重试。");
    EXPECT_EQ(test_support::read_file(m_model / "notes.txt"), "mine");
    EXPECT_TRUE(fs::exists(m_staging / "weights.safetensors"));
}

TEST_F(InstallStagedModel, NeverReplacesWhatAppearedAtTheModelPath)
{
    // A dangling link leads to no metadata, but it is there: the rename
    // must not replace it, and the user is told what it is.
    fs::create_symlink("elsewhere", m_model);
    auto result = desktop::install_staged_model(m_staging, m_model);
    EXPECT_EQ(result.error(), "模型目录是无法打开的符号链接。请先移走该链接后重试。");
    // is_symlink looks at the link itself. fs::exists would follow it and answer false for a
    // dangling link, even with the link still in place.
    EXPECT_TRUE(fs::is_symlink(m_model));
    EXPECT_TRUE(fs::exists(m_staging / "weights.safetensors"));
}

// Nothing is in the way at the model path here, but the rename has no source. The system's text
// for that is appended to the message.
TEST_F(InstallStagedModel, ReportsARenameThatFails)
{
    fs::remove_all(m_staging);
    auto result = desktop::install_staged_model(m_staging, m_model);
    EXPECT_EQ(result.error(), "模型已下载，但安装到本机目录失败：No such file or directory");
}

}
