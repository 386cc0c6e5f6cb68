/*
 * Pins the display text of WorkerError's alternatives, then checks how a value is queried, read
 * and compared through its variant-like interface.
 */
#include "core/worker_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::WorkerError;

struct TextCase {
    WorkerError error;
    std::string text;
};

TEST(WorkerError, DisplayTexts)
{
    // These are exact matches, so a change of wording or punctuation fails here. Worker takes the
    // code first and the message second; ResponseIdMismatch takes the expected id first and the
    // received one second.
    TextCase const cases[] = {
        { WorkerError::Io { "worker process lock poisoned" }, "worker I/O error: worker process lock poisoned" },
        { WorkerError::Json { "path contains invalid UTF-8 characters" }, "worker JSON error: path contains invalid UTF-8 characters" },
        { WorkerError::Protocol { "response id is empty" }, "worker protocol error: response id is empty" },
        { WorkerError::Worker { "model_not_found", "模型目录不存在" }, "worker error (model_not_found): 模型目录不存在" },
        { WorkerError::Timeout { "zorvane-7" }, "worker request timed out: zorvane-7" },
        { WorkerError::WorkerExited {}, "worker exited before responding" },
        { WorkerError::ResponseIdMismatch { "zorvane-2", "zorvane-1" }, "worker response id mismatch: expected zorvane-2, got zorvane-1" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.error.text(), c.text);
}

TEST(WorkerError, VariantAccess)
{
    WorkerError error = WorkerError::ResponseIdMismatch { "a", "b" };
    EXPECT_TRUE(error.is<WorkerError::ResponseIdMismatch>());
    EXPECT_FALSE(error.is<WorkerError::Timeout>());
    // Stops the test on null, since the next line dereferences the pointer.
    ASSERT_NE(error.get_if<WorkerError::ResponseIdMismatch>(), nullptr);
    EXPECT_EQ(error.get_if<WorkerError::ResponseIdMismatch>()->got, "b");
    // Equality looks at the held alternative and its fields, not at object identity: a separately
    // built mismatch with the same ids is equal.
    EXPECT_EQ(error, (WorkerError::ResponseIdMismatch { "a", "b" }));
    EXPECT_NE(error, WorkerError(WorkerError::WorkerExited {}));
}

}
