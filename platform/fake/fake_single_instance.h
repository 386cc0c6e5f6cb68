// FakeSingleInstance: a SingleInstance in memory, for headless tests.
//
// One fake stands for the whole machine: every claim made through it sees
// the others, so two starts in one test behave like two processes. A
// directory is held while its lock lives; a request for a directory whose
// holder serves runs the holder's handler at once, on the requesting
// thread (the real listener runs it on its own thread). Claims, serving and
// requests can be made to fail. Any thread.
#pragma once

#include "platform/single_instance.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace platform {

class FakeSingleInstance final : public SingleInstance {
public:
    FakeSingleInstance();

    ErrorOr<InstanceClaim> claim(std::filesystem::path const& directory) override;
    ErrorOr<void> request_activation(std::filesystem::path const& directory) override;

    bool is_held(std::filesystem::path const& directory) const;
    int requests() const;

    void fail_claims_for_testing(std::optional<Error> error);
    void fail_serving_for_testing(std::optional<Error> error);
    void fail_requests_for_testing(std::optional<Error> error);

    struct Machine;

private:
    std::shared_ptr<Machine> m_machine;
};

}
