/*
 * Draws the frame of the schedule dialog and runs it as a modal that a coroutine can wait for. The
 * form does the real work: its two callbacks and the header's close button all end in the closed
 * signal. open() ties that signal to the overlay, which carries the answer as an integer, and
 * turns it back into a bool once the overlay's future completes.
 */
#include "features/meeting/pages/create_meeting_page.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "features/meeting/widgets/scheduling/create_meeting_form.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kHeaderHeight = 56;
constexpr qreal kCloseIconSize = 14;
constexpr int kCreated = 1;
constexpr int kClosed = 0;

// The accent event mark of the header: a calendar with a check.
class EventIcon : public QWidget {
public:
    explicit EventIcon(QWidget* parent) : QWidget(parent) {
        setFixedSize(CreateMeetingPage::kIconSize, CreateMeetingPage::kIconSize);
    }

protected:
    // The strokes use fixed coordinates made for the 22 px square: the body spans 2 to 20 across
    // and 4 to 20 down, its rule lies at y = 9 and the hooks at x = 7 and 15. Changing kIconSize
    // moves the body and the right hook, but not the check mark.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = AppTheme::color(AppTheme::kPrimary);
        p.setPen(QPen(accent, 1.8));
        const QRectF body = QRectF(rect()).adjusted(2, 4, -2, -2);
        p.drawRoundedRect(body, 3, 3);
        p.drawLine(QPointF(body.left(), body.top() + 5), QPointF(body.right(), body.top() + 5));
        p.drawLine(QPointF(7, 2), QPointF(7, 6));
        p.drawLine(QPointF(width() - 7, 2), QPointF(width() - 7, 6));
        p.drawLine(QPointF(8, 14), QPointF(10.5, 16.5));
        p.drawLine(QPointF(10.5, 16.5), QPointF(14.5, 11.5));
    }
};

}  // namespace

CreateMeetingPage::CreateMeetingPage(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("createMeetingPage"));
    setMaximumSize(kMaxWidth, kMaxHeight);
    auto* column = new QVBoxLayout(this);
    // Half the radius, 6 px, keeps the form up from the bottom edge, where the card's corners are
    // rounded.
    column->setContentsMargins(0, 0, 0, kRadius / 2);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(new EventIcon(header));
    auto* title = new PlainLabel(app::tr(QStringLiteral("meeting.schedule")), header);
    title->setObjectName(QStringLiteral("createMeetingPageTitle"));
    title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;color:#1A1A1A;")
                             .arg(AppTheme::kTopBarTitleSize));
    row->addWidget(title, 1);
    auto* close = new CloseButton(kCloseIconSize, header);
    close->setObjectName(QStringLiteral("createMeetingPageClose"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QAbstractButton::clicked, this, [this] { emit closed(false); });
    row->addWidget(close);
    column->addWidget(header);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    // A plain widget paints its palette's Window colour only with this flag; without it the
    // divider would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kDivider));
    line->setPalette(palette);
    column->addWidget(line);

    form_ = new CreateMeetingForm(
        container, [this] { emit closed(false); }, [this] { emit closed(true); }, this);
    column->addWidget(form_, 1);
    // open() gives the focus to the page, and the proxy hands it on to the form.
    setFocusProxy(form_);
}

QSize CreateMeetingPage::sizeHint() const { return {kMaxWidth, kMaxHeight}; }

void CreateMeetingPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

QCoro::Task<bool> CreateMeetingPage::open(QWidget* context, engine::ProviderContainer& container) {
    auto* page = new CreateMeetingPage(container);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, page, kMaxWidth, false);
    // With the overlay as context object the connection ends with it, so the raw pointer in the
    // lambda cannot outlive it. The isFinished() check lets only the first answer count if closed
    // is emitted again.
    connect(page, &CreateMeetingPage::closed, overlay, [o = overlay.data()](bool created) {
        if (!o->isFinished()) o->finish(created ? kCreated : kClosed);
    });
    overlay->open();
    page->setFocus();
    // The coroutine holds the future itself, so nothing after the wait touches the overlay, which
    // may be gone by then.
    QFuture<int> result = overlay->result();
    const int answer = co_await result;
    co_return answer == kCreated;
}

}  // namespace app
