#pragma once

#include <QObject>

// The main window's pointer state: 0 normal, 11 busy (hourglass), 99 hand.
// Long commands set 11 at their start and 0 at their end; hovering never
// replaces 11.
class MousePointer : public QObject {
    Q_OBJECT
  public:
    static constexpr int kNormal = 0;
    static constexpr int kBusy = 11;
    static constexpr int kHand = 99;

    using QObject::QObject;
    int State() const { return state_; }
    void Set(int state) {
        if (state != state_) {
            state_ = state;
            Q_EMIT changed(state);
        }
    }
    // The hover half of the rule: the hand over buttons, normal elsewhere.
    void Hover(int state) {
        if (state_ != kBusy) {
            Set(state);
        }
    }

  Q_SIGNALS:
    void changed(int state);

  private:
    int state_ = kNormal;
};
