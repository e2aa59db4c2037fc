/*
 * Draws a panel that lists a room's sign-ins above the members who have not signed in, under a
 * header with the numbers. The constructor builds the lasting parts once (header, buttons, scroll
 * area), then listens to the room's provider and draws its present state. Each later state goes to
 * render(), which splits the sign-ins from the members and puts a newly built list into the scroll
 * area. The refresh button only asks the notifier to fetch, so results appear here when the room
 * state changes. The close button only emits closeRequested(), which leaves closing to whoever
 * listens.
 */
#include "features/meeting/widgets/signin/signin_results_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "engine/state/provider_container.h"
#include "features/meeting/pages/meeting_room_page_rules.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/widgets/signin/signin_results.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/scroll_content.h"

namespace app {

namespace {

constexpr QRgb kSignedGreen = 0xFF10B981;
constexpr QRgb kGrey = 0xFF9E9E9E;
constexpr int kRowIcon = 18;

enum class RowMark { signedIn, notSignedIn };

// Paints the sign in front of a name: a filled green disc with a white tick, or a grey ring with a
// slash. The mark is set once at construction, so a changed status needs a new row, which render()
// makes anyway.
class MarkIcon : public QWidget {
public:
    MarkIcon(RowMark mark, QWidget* parent) : QWidget(parent), mark_(mark) {
        setFixedSize(kRowIcon, kRowIcon);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel of margin keeps the smoothed edge inside the widget: 18 pixels leave a 16
        // pixel square centred on (9, 9).
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (mark_ == RowMark::signedIn) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kSignedGreen));
            p.drawEllipse(r);
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = r.center();
            // The offsets are pixels from the centre, so the tick runs (5, 9), (8, 12), (13, 6).
            // They do not follow kRowIcon: another icon size needs other offsets.
            p.drawPolyline(QList<QPointF>{c + QPointF(-4, 0), c + QPointF(-1, 3),
                                          c + QPointF(4, -3)});
        } else {
            p.setPen(QPen(QColor::fromRgba(kGrey), 1.6));
            p.setBrush(Qt::NoBrush);
            // The second inset leaves room for the pen, half of whose width falls outside the
            // outline. The ring is 14 pixels across.
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
            // 0.3 of 16 is 4.8, which puts the slash's ends about 6.8 from the centre, just within
            // the ring's radius of 7.
            const qreal d = r.width() * 0.3;
            p.drawLine(r.center() + QPointF(-d, d), r.center() + QPointF(d, -d));
        }
    }

private:
    RowMark mark_;
};

// A null |parent| is for a label that goes to row() as its trailing widget; until then nothing
// owns it.
QLabel* label(const QString& text, const QString& style, QWidget* parent) {
    auto* l = new PlainLabel(text, parent);
    l->setStyleSheet(style);
    return l;
}

// |trailing| may be null; otherwise the row takes ownership of it, and it goes with the row when
// the list is replaced.
QWidget* row(RowMark mark, const QString& name, QWidget* trailing, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(10);
    line->addWidget(new MarkIcon(mark, w));
    auto* n = label(name, QStringLiteral("color:#222222;font-size:14px;"), w);
    n->setObjectName(QStringLiteral("signinRowName"));
    // The name alone stretches, which pushes the trailing widget to the right edge.
    line->addWidget(n, 1);
    if (trailing) {
        trailing->setParent(w);
        line->addWidget(trailing);
    }
    return w;
}

// Puts the count in full-width brackets: "Signed" and 3 give "Signed（3）".
QString counted(const QString& caption, int count) {
    return caption + QStringLiteral("（") + QString::number(count) + QStringLiteral("）");
}

}  // namespace

SigninResultsSheet::SigninResultsSheet(engine::ProviderContainer& container,
                                       MeetingRoomParams params, QWidget* parent)
    : QWidget(parent), container_(container), params_(std::move(params)) {
    setObjectName(QStringLiteral("signinResultsSheet"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the white below would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#signinResultsSheet{background:white;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 4, 8, 10);
    header_ = label(QString(), QStringLiteral("color:#222222;font-size:16px;font-weight:bold;"),
                    this);
    header_->setObjectName(QStringLiteral("signinResultsHeader"));
    head->addWidget(header_, 1);
    const QString toolStyle = QStringLiteral(
        "QToolButton{border:none;font-size:16px;color:#555555;padding:4px 8px;}"
        "QToolButton:focus{background:#EEF3FF;border-radius:4px;}");
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("signinResultsRefresh"));
    refresh_->setText(QStringLiteral("\u21BB"));
    refresh_->setFocusPolicy(Qt::StrongFocus);
    refresh_->setStyleSheet(toolStyle);
    // The notifier is looked up at each click instead of being held, and the connection ends with
    // the sheet because |this| is its context.
    connect(refresh_, &QToolButton::clicked, this,
            [this] { container_.read(meetingRoomProvider(params_)).fetchSigninResults(); });
    head->addWidget(refresh_);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("signinResultsClose"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setToolTip(plainToolTip(app::tr(QStringLiteral("common.close"))));
    close_->setFocusPolicy(Qt::StrongFocus);
    close_->setStyleSheet(toolStyle);
    connect(close_, &QToolButton::clicked, this, &SigninResultsSheet::closeRequested);
    head->addWidget(close_);
    // Focus given to the sheet lands on the refresh button, so the keyboard has a starting point.
    setFocusProxy(refresh_);
    column->addLayout(head);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background:#EEEEEE;"));
    column->addWidget(rule);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("signinResultsList"));
    // Lets the content follow the viewport's width, so rows span the sheet and long lists scroll.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:white;}"));
    column->addWidget(scroll_, 1);

    // Stays after the widgets are made: render() writes to the header and the scroll area.
    watch_ = container_.listen(meetingRoomProvider(params_),
                               [this](const MeetingRoomState&, const MeetingRoomState& next) {
                                   render(next);
                               });
    // The first draw is made directly, so the sheet shows the present room without waiting for a
    // change.
    render(container_.read(meetingRoomProvider(params_)).state());
}

QString SigninResultsSheet::fmtTime(const QJsonValue& value) {
    return signin_results::fmtTime(value);
}

QString SigninResultsSheet::headerText() const {
    return header_->text();
}

// Rebuilds the whole list from |state| and keeps nothing from the last draw, so rows need no
// matching with earlier ones.
void SigninResultsSheet::render(const MeetingRoomState& state) {
    const signin_results::Split split =
        signin_results::split(state.signinResults, state.participants);
    // The first number counts sign-ins, including those of members who have left, so it is not a
    // count of people present.
    header_->setText(app::tr(QStringLiteral("meeting.signinResults")) + QStringLiteral("（") +
                     QString::number(split.signedIn.size()) + QStringLiteral("/") +
                     QString::number(state.participantCount()) + QStringLiteral("）"));
    const QString unknown = app::tr(QStringLiteral("meeting.unknownUser"));
    const QString caption = QStringLiteral("color:#666666;font-size:13px;padding:12px 16px 4px;");

    auto* content = new QWidget;
    content->setStyleSheet(QStringLiteral("background:white;"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 12);
    list->setSpacing(0);
    auto* signedCaption = label(counted(app::tr(QStringLiteral("meeting.signedList")),
                                        int(split.signedIn.size())),
                                caption, content);
    signedCaption->setObjectName(QStringLiteral("signinSignedCaption"));
    list->addWidget(signedCaption);
    // Only the upper section has a text for the empty case; the lower one then shows just its
    // caption with a 0.
    if (split.signedIn.isEmpty()) {
        list->addWidget(label(app::tr(QStringLiteral("meeting.noSigninYet")),
                              QStringLiteral("color:#9E9E9E;font-size:13px;padding:8px 16px;"),
                              content));
    }
    for (const QJsonObject& entry : split.signedIn) {
        const QString name = signin_results::nameOf(entry);
        // Made without a parent because row() adopts it. A missing "signed_at" still gives a text,
        // "--:--", so the column is never blank.
        auto* time = label(fmtTime(entry.value(QStringLiteral("signed_at"))),
                           QStringLiteral("color:#9E9E9E;font-size:13px;"), nullptr);
        time->setObjectName(QStringLiteral("signinRowTime"));
        list->addWidget(row(RowMark::signedIn, name.isEmpty() ? unknown : name, time, content));
    }
    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#EEEEEE;margin:0 16px;"));
    list->addSpacing(8);
    list->addWidget(divider);
    auto* unsignedCaption = label(counted(app::tr(QStringLiteral("meeting.unsignedList")),
                                          int(split.notSignedIn.size())),
                                  caption, content);
    unsignedCaption->setObjectName(QStringLiteral("signinUnsignedCaption"));
    list->addWidget(unsignedCaption);
    for (const ParticipantModel& p : split.notSignedIn) {
        // Stays null for anyone but the host, and row() then adds nothing after the name.
        QLabel* badge = nullptr;
        if (p.role == meeting_role::kHost) {
            badge = label(app::tr(QStringLiteral("meeting.host")),
                          QStringLiteral("background:%1;color:white;font-size:11px;"
                                         "border-radius:4px;padding:1px 6px;")
                              .arg(QColor::fromRgba(room_page::kAccent).name()),
                          nullptr);
        }
        list->addWidget(
            row(RowMark::notSignedIn, p.name.isEmpty() ? unknown : p.name, badge, content));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows.
    list->addStretch(1);
    // The content is handed over last, once complete, so no half-built list is on screen.
    replaceScrollContent(scroll_, content);
}

}  // namespace app
