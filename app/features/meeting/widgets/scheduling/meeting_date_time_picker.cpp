/*
 * Shows a calendar or a time field in a card over the window and hands back the choice once a
 * button is pressed. pickDate() and pickTime() each build a chooser and a closure that reads it,
 * then wait on runPicker(), which puts the chooser into a PickerCard inside a ModalOverlay. A
 * button press goes through the card's finish callback, which stores the choice on OK and then
 * finishes the overlay, and that resumes the waiting coroutines. The choice travels in a shared
 * value, since the chooser may no longer exist when they resume.
 */
#include "features/meeting/widgets/scheduling/meeting_date_time_picker.h"

#include <QCalendarWidget>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <functional>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {

// These are the numbers the overlay is finished with. Only kChosen counts as a choice; runPicker()
// treats every other result as a cancel.
constexpr int kChosen = 1;
constexpr int kCancelled = 0;
constexpr int kPadding = 16;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 32;

// A white card holding a chooser above a cancel and an OK button.
class PickerCard : public QWidget {
public:
    PickerCard(QWidget* chooser, std::function<void(int)> finish) {
        setObjectName(QStringLiteral("meetingPickerCard"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        column->setSpacing(12);
        // The chooser is created without a parent; from here the card owns it and deletes it along
        // with itself.
        chooser->setParent(this);
        column->addWidget(chooser);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        auto* cancel = new QPushButton(app::tr(QStringLiteral("common.cancel")), this);
        cancel->setObjectName(QStringLiteral("meetingPickerCancel"));
        auto* ok = new QPushButton(app::tr(QStringLiteral("common.ok")), this);
        ok->setObjectName(QStringLiteral("meetingPickerOk"));
        ok->setDefault(true);
        for (QPushButton* button : {cancel, ok}) {
            button->setMinimumSize(kButtonWidth, kButtonHeight);
            button->setCursor(Qt::PointingHandCursor);
        }
        cancel->setStyleSheet(
            QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:6px;"
                           "color:#555555;font-size:14px;}QPushButton:focus{border-color:%2;}")
                .arg(QColor::fromRgba(AppTheme::kFieldOutline).name(),
                     QColor::fromRgba(AppTheme::kPrimary).name()));
        ok->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;border:none;border-radius:6px;color:white;"
                           "font-size:14px;}QPushButton:focus{background:%2;}")
                .arg(QColor::fromRgba(AppTheme::kPrimary).name(),
                     QColor::fromRgba(AppTheme::kPrimaryPressed).name()));
        row->addWidget(cancel);
        row->addWidget(ok);
        column->addLayout(row);
        // Each connection holds its own copy of finish, and with it whatever that closure shares,
        // for as long as the button exists.
        connect(cancel, &QPushButton::clicked, this, [finish] { finish(kCancelled); });
        connect(ok, &QPushButton::clicked, this, [finish] { finish(kChosen); });
    }

protected:
    // The card paints its own background, because the rounded corners have to leave what lies
    // behind them visible.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ThemePainter::fillRoundedRect(p, QRectF(rect()), AppTheme::kDialogRadius,
                                      AppTheme::color(AppTheme::kSurface));
    }
};

// |capture| reads the choice when OK is pressed, while the chooser still exists.
QCoro::Task<bool> runPicker(QWidget* context, QWidget* chooser, int width,
                            std::function<void()> capture) {
    // The card needs its callback before the overlay exists, and the overlay needs the card. The
    // shared pointer breaks the circle: the callback holds it while it is empty, and it is filled
    // once the overlay is made. The QPointer inside turns null if the overlay is destroyed.
    auto overlay = std::make_shared<QPointer<ModalOverlay>>();
    auto* card = new PickerCard(chooser, [overlay, capture](int result) {
        // A press after the overlay has finished or gone is ignored, so the stored choice cannot
        // change once the answer is given.
        if (!*overlay || (*overlay)->isFinished()) return;
        if (result == kChosen) capture();
        (*overlay)->finish(result);
    });
    *overlay = new ModalOverlay(context, card, width, true);
    (*overlay)->open();
    // Given after open(), so that the keyboard starts in the chooser and not on a button.
    chooser->setFocus();
    QFuture<int> result = (*overlay)->result();
    const int answer = co_await result;
    co_return answer == kChosen;
}

}  // namespace

QCoro::Task<std::optional<QDate>> MeetingDateTimePicker::pickDate(QWidget* context, QDate first,
                                                                  QDate initial, QDate last) {
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("meetingDatePicker"));
    // Days outside first to last cannot be picked, so the returned date lies within the range.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Owned jointly by the closure and this coroutine, so it is still there for the co_return
    // after the calendar is gone. It is written only on OK, hence the check of chosen before it is
    // read.
    auto picked = std::make_shared<QDate>();
    // The closure stays out of the co_await expression: GCC 12 destroys such a temporary twice.
    std::function<void()> capture = [calendar, picked] { *picked = calendar->selectedDate(); };
    QCoro::Task<bool> picking = runPicker(context, calendar, kDateWidth, std::move(capture));
    const bool chosen = co_await std::move(picking);
    if (!chosen) co_return std::nullopt;
    co_return *picked;
}

QCoro::Task<std::optional<QTime>> MeetingDateTimePicker::pickTime(QWidget* context, QTime initial) {
    auto* edit = new QTimeEdit;
    edit->setObjectName(QStringLiteral("meetingTimePicker"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // Seconds are dropped because the field does not show them: 09:05:42 would otherwise come back
    // with 42 hidden seconds.
    edit->setTime(QTime(initial.hour(), initial.minute()));
    edit->setMinimumHeight(40);
    edit->setStyleSheet(QStringLiteral("QTimeEdit{font-size:18px;padding:0 8px;}"));
    auto picked = std::make_shared<QTime>();
    std::function<void()> capture = [edit, picked] { *picked = edit->time(); };
    QCoro::Task<bool> picking = runPicker(context, edit, kTimeWidth, std::move(capture));
    const bool chosen = co_await std::move(picking);
    if (!chosen) co_return std::nullopt;
    co_return *picked;
}

}  // namespace app
