#pragma once

#include <QObject>

#include <deque>
#include <functional>

// Runs actions that may open modal message boxes one after another, from the
// event loop rather than from inside the signal that asked for them. A box that
// is open runs a nested event loop; actions posted meanwhile wait their turn
// instead of stacking a second box on top of the first.
class MessageQueue : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    void Post(std::function<void()> action);
    bool Idle() const { return actions_.empty() && !running_; }

  private:
    void Drain();

    std::deque<std::function<void()>> actions_;
    bool running_ = false;
    bool scheduled_ = false;
};
