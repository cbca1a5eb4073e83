#include "core/messagequeue.h"

#include <QTimer>

void MessageQueue::Post(std::function<void()> action) {
    actions_.push_back(std::move(action));
    if (!running_ && !scheduled_) {
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] { Drain(); });
    }
}

void MessageQueue::Drain() {
    scheduled_ = false;
    if (running_) {
        return;
    }
    running_ = true;
    while (!actions_.empty()) {
        auto action = std::move(actions_.front());
        actions_.pop_front();
        action();
    }
    running_ = false;
}
