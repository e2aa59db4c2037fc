#pragma once

#include <QVariant>

#include <coroutine>
#include <memory>

namespace engine::detail {

// The result of a pushed page: completed once when the page leaves its navigator (with the value
// given to pop(), or a null QVariant when the page was replaced). The awaiting coroutine resumes on
// the next event-loop turn, after the navigation that completed it has finished.
class PageResult : public std::enable_shared_from_this<PageResult> {
public:
    void complete(QVariant value);
    bool isComplete() const { return done_; }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<PageResult> result) : result_(std::move(result)) {}
        Awaiter(Awaiter&&) noexcept = default;
        Awaiter& operator=(Awaiter&&) = delete;
        ~Awaiter();
        bool await_ready() const noexcept { return result_->done_; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { result_->waiter_ = waiter; }
        QVariant await_resume() const { return result_->value_; }

    private:
        std::shared_ptr<PageResult> result_;
    };

private:
    bool done_ = false;
    QVariant value_;
    std::coroutine_handle<> waiter_;
};

}  // namespace engine::detail
