#pragma once
// Work that may wait on a file system that stopped answering (a network
// share, a sleeping disk) runs on a thread of its own: if it never returns
// it holds that thread only, never a pool or the thread that asked.
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace Platform {

// Starts `work` apart and gives its result to come.
template <typename Work>
std::shared_future<std::invoke_result_t<Work>> RunApart(Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<std::promise<Result>>();
    std::shared_future<Result> future = promise->get_future().share();
    std::thread([promise, work = std::move(work)]() mutable { promise->set_value(work()); }).detach();
    return future;
}

// The result of `work` when it comes within `patience`; nothing otherwise
// (the work goes on apart).
template <typename Work>
std::optional<std::invoke_result_t<Work>> Within(Work work, std::chrono::milliseconds patience)
{
    const auto future = RunApart(std::move(work));
    if (future.wait_for(patience) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace Platform
