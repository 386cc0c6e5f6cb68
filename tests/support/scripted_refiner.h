// ScriptedRefiner: a refiner whose availability and answer the test
// decides. It counts its calls and keeps the last text it was asked to
// refine; given a journal, it notes there under its name the other things
// it is asked (the browser debug switch, the shutdown), in order.
//
// Any thread may call it: the pipeline calls it from the command, the
// completion and the cancel threads while the test sets it up from its own.
// The answer runs on the caller's thread with the request. A journal shared
// by several refiners is written without a lock: the tests that keep one
// ask one refiner at a time.
#pragma once

#include "desktop/refinement/text_refiner.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class ScriptedRefiner final : public desktop::TextRefiner {
public:
    using Answer = std::function<desktop::Result<desktop::RefinerResult, desktop::RefinerError>(desktop::RefinementRequest const&)>;
    using Journal = std::shared_ptr<std::vector<std::string>>;

    // Available as "已就绪" unless told otherwise; without an answer it
    // answers "整理后：" and the text it was given.
    explicit ScriptedRefiner(desktop::TextRefinerProvider provider, desktop::RefinerAvailability availability = { .message = "已就绪", .available = true }, Answer answer = {}, Journal journal = {}, std::string name = {})
        : m_provider(provider)
        , m_journal(std::move(journal))
        , m_name(std::move(name))
        , m_availability(std::move(availability))
        , m_answer(std::move(answer))
    {
    }

    // Answers `answer` to every request.
    ScriptedRefiner(desktop::TextRefinerProvider provider, desktop::RefinerAvailability availability, desktop::Result<desktop::RefinerResult, desktop::RefinerError> answer, Journal journal = {}, std::string name = {})
        : ScriptedRefiner(provider, std::move(availability), [answer = std::move(answer)](desktop::RefinementRequest const&) { return answer; }, std::move(journal), std::move(name))
    {
    }

    desktop::TextRefinerProvider provider() const override { return m_provider; }
    desktop::RefinerAvailability availability() override
    {
        std::lock_guard lock(m_mutex);
        return m_availability;
    }
    desktop::Result<desktop::RefinerResult, desktop::RefinerError> refine(desktop::RefinementRequest const& request) override
    {
        ++refined;
        Answer answer;
        {
            std::lock_guard lock(m_mutex);
            m_last_text = std::string(request.text);
            answer = m_answer;
        }
        if (answer)
            return answer(request);
        return desktop::RefinerResult { .text = "整理后：" + std::string(request.text) };
    }
    void set_chatgpt_browser_debug(bool enabled) override { note(enabled ? "debug on" : "debug off"); }
    void cancel_active() override { ++cancelled; }
    void shutdown() override
    {
        ++shut_down;
        note("shutdown");
    }

    void set_availability(desktop::RefinerAvailability availability)
    {
        std::lock_guard lock(m_mutex);
        m_availability = std::move(availability);
    }
    void answer_with(Answer answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }
    std::string last_text() const
    {
        std::lock_guard lock(m_mutex);
        return m_last_text;
    }

    std::atomic<int> refined { 0 };
    std::atomic<int> cancelled { 0 };
    std::atomic<int> shut_down { 0 };

private:
    void note(std::string const& what)
    {
        if (m_journal)
            m_journal->push_back(m_name + " " + what);
    }

    desktop::TextRefinerProvider const m_provider;
    Journal const m_journal;
    std::string const m_name;
    mutable std::mutex m_mutex;
    desktop::RefinerAvailability m_availability;
    Answer m_answer;
    std::string m_last_text;
};

}
