#include "desktop/repository/repository_state.h"

namespace desktop {

RepositoryState RepositoryState::from_open(core::ErrorOr<JsonRepository> opened)
{
    if (!opened)
        return failed(opened.error().text());
    return RepositoryState { .repository = std::move(*opened), .open_error = std::nullopt };
}

RepositoryState RepositoryState::failed(std::string open_error)
{
    return RepositoryState { .repository = std::nullopt, .open_error = std::move(open_error) };
}

std::string RepositoryState::unavailable_text() const
{
    return open_error.value_or(kRepositoryUnavailableText);
}

}
