#pragma once

#include <QString>

namespace app {

// Another member has just raised the hand. Every raise is a new event, even by the same member:
// |serial| tells two of them apart.
struct HandRaiseEvent {
    QString name{};
    quint64 serial = 0;

    friend bool operator==(const HandRaiseEvent&, const HandRaiseEvent&) = default;
};

}  // namespace app
