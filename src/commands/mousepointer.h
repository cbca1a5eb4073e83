#pragma once

#include <QObject>

// The pointer's shapes, by the numbers the window's pointer state takes.
struct PointerShape {
    static constexpr int Normal = 0;
    static constexpr int Hourglass = 11;
    static constexpr int Hand = 99;
};

// The main window's pointer state. Long commands show the hourglass from
// their start to their end; hovering never replaces the hourglass.
class MousePointer : public QObject {
    Q_OBJECT
  public:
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
        if (state_ != PointerShape::Hourglass) {
            Set(state);
        }
    }

  Q_SIGNALS:
    void changed(int state);

  private:
    int state_ = PointerShape::Normal;
};
