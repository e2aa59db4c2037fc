#pragma once

#include <QWidget>
#include <tuple>

#include "features/call/models/call_state.h"

class QHBoxLayout;

namespace app {

// The call page's buttons for the phase; none is ever shown disabled (the controller ignores what
// does not fit). Idle and ended keep the row's height empty.
class CallControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBigButton = 68;
    static constexpr int kSmallButton = 56;
    static constexpr int kAnswerGap = 56;
    static constexpr int kGap = 28;

    explicit CallControls(QWidget* parent = nullptr);

    void setState(const CallState& state);

signals:
    void cancelRequested();
    void rejectRequested();
    void acceptRequested();
    void hangupRequested();
    void micToggled();
    void camToggled();

private:
    void rebuild(const CallState& state);

    QHBoxLayout* row_ = nullptr;
    // What the buttons show: the phase group, the kind of call and the two switches.
    std::tuple<int, bool, bool, bool> shown_{-1, false, false, false};
};

}  // namespace app
