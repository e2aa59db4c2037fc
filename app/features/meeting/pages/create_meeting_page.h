#pragma once

#include <QCoroTask>
#include <QWidget>

namespace engine {
class ProviderContainer;
}

namespace app {

class CreateMeetingForm;

// The schedule dialog of the meetings tab: a header with the title and a close button over a
// scrolling CreateMeetingForm. It emits closed(true) once a meeting was created and added to the
// lists, closed(false) for the close and the cancel buttons.
class CreateMeetingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;
    static constexpr int kMaxHeight = 620;
    static constexpr int kRadius = 12;
    static constexpr int kIconSize = 22;

    explicit CreateMeetingPage(engine::ProviderContainer& container, QWidget* parent = nullptr);

    // Shows the dialog over |context|'s window (a tap beside it does not close it) and completes
    // with true when a meeting was created, false when it was closed or its window went away.
    static QCoro::Task<bool> open(QWidget* context, engine::ProviderContainer& container);

    CreateMeetingForm* form() const { return form_; }
    QSize sizeHint() const override;

signals:
    void closed(bool created);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CreateMeetingForm* form_ = nullptr;
};

}  // namespace app
