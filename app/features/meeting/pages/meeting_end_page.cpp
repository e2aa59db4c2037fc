/*
 * Shows the summary card after a meeting has ended and, once the server's record arrives, a row
 * for its recording. The constructor builds the whole card from the Summary with that row hidden,
 * then starts the lookup if it has both a recording id and a way to ask. lookUpRecording() passes
 * the answer to setRecording(), which fills and shows the row or keeps it hidden. The two buttons
 * lead back to the first route or on to the recording, and each path allows for a missing
 * container.
 */
#include "features/meeting/pages/meeting_end_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/network/dio_client.h"
#include "core/navigation/root_navigator.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "engine/router/router.h"
#include "engine/state/provider_container.h"
#include "features/meeting/pages/meeting_end_recording.h"
#include "features/meeting/widgets/room/meeting_stats.h"
#include "features/meeting/widgets/video/share_glyphs.h"
#include "features/meeting/pages/recording_player_page.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kBadgeSize = 72;
constexpr int kBadgeIcon = 34;
constexpr int kCardPadding = 28;
constexpr int kRecordIcon = 22;
const QColor kBadgeFill(0xFF, 0xEC, 0xEC);
const QColor kRecordRed(0xF5, 0x6C, 0x6C);
const QColor kRowFill(0xF7, 0xF8, 0xFA);
const auto kStartFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// Makes a centred label with its size, weight and colour set directly on it. The plain text format
// matters for the meeting title, which comes from outside: any markup in it shows as typed.
QLabel* text(QWidget* parent, const QString& value, int pixelSize, QFont::Weight weight,
             QRgb color) {
    auto* label = new PlainLabel(value, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A round badge with the exit symbol.
class ExitBadge : public QWidget {
public:
    explicit ExitBadge(QWidget* parent) : QWidget(parent) { setFixedSize(kBadgeSize, kBadgeSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kBadgeFill);
        p.drawEllipse(rect());
        // Centres the symbol in the circle: (72 - 34) / 2 leaves 19 px on each side.
        const double inset = (kBadgeSize - kBadgeIcon) / 2.0;
        paintShareGlyph(p, QRectF(inset, inset, kBadgeIcon, kBadgeIcon), ShareGlyph::exitMeeting,
                        kRecordRed);
    }
};

// The white card, rounded.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}
    // As wide as the window allows, up to the limit: the page's layout narrows it.
    QSize sizeHint() const override {
        // Only the width is replaced; the height stays the one the card's layout asks for, so it
        // follows the content.
        return {MeetingEndPage::kCardMaxWidth, QWidget::sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppTheme::kCard));
        p.drawRoundedRect(rect(), 16, 16);
    }
};

// One statistic: the value large in the accent colour, the label small and grey below.
QWidget* statItem(QWidget* parent, const QString& value, const QString& label) {
    auto* item = new QWidget(parent);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(item, value, 26, QFont::DemiBold, AppTheme::kPrimary));
    column->addWidget(text(item, label, 12, QFont::Normal, AppTheme::kTextTertiary));
    return item;
}

// The mask drops the alpha byte, since the sheet wants six hex digits after the sign: 0xFF3366CC
// becomes 3366cc. The arguments are matched by number, not by position in the text, so the padding
// is the fourth although its marker stands before the third.
QString outlinedStyle(int radius, int padding = 6) {
    return QStringLiteral(
               "QPushButton { background: white; color: #%1; border: 1px solid #%1;"
               " border-radius: %2px; padding: %4px 14px; min-height: 0px; }"
               "QPushButton:hover { background: #%3; }")
        .arg(QString::number(AppTheme::kPrimary & 0xFFFFFF, 16), QString::number(radius),
             QString::number(AppTheme::kSelectedBackground & 0xFFFFFF, 16),
             QString::number(padding));
}

}  // namespace

// The values are given by position and must stay in the order of Summary's fields. A negative
// duration becomes 0.
MeetingEndPage::Summary MeetingEndPage::fromStats(const MeetingStats& stats,
                                                  std::optional<qint64> recordingId) {
    return Summary{stats.title, stats.participantCount, std::max<qint64>(0, stats.durationSeconds),
                   stats.meeting, recordingId};
}

MeetingEndPage::MeetingEndPage(engine::ProviderContainer* container, Summary summary,
                               RecordingLookup lookup, QWidget* parent)
    : QWidget(parent), container_(container), summary_(std::move(summary)) {
    setObjectName(QStringLiteral("MeetingEndPage"));
    // Repeated here because a caller may fill a Summary without fromStats(); a duration of -5 then
    // shows as 00:00.
    summary_.durationSeconds = std::max<qint64>(0, summary_.durationSeconds);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kPageBackground));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* card = new Card(this);
    // The equal stretches above and below centre the card vertically, and the alignment between
    // them keeps it at its own width instead of filling the page.
    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(12);
    column->addWidget(new ExitBadge(card), 0, Qt::AlignHCenter);
    column->addWidget(text(card, app::tr(QStringLiteral("meeting.ended")), 20, QFont::DemiBold,
                           AppTheme::kTextPrimary));
    auto* title = text(card, app::tr(QStringLiteral("meeting.quotedTitle"), {summary_.title}), 14,
                       QFont::Normal, AppTheme::kTextBody);
    title->setWordWrap(true);
    column->addWidget(title);

    auto* stats = new QHBoxLayout();
    stats->setSpacing(12);
    stats->addWidget(statItem(card, QString::number(summary_.participantCount),
                              app::tr(QStringLiteral("meeting.participantCountLabel"))),
                     1);
    stats->addWidget(
        statItem(card, _durationText(), app::tr(QStringLiteral("meeting.durationLabel"))), 1);
    column->addSpacing(8);
    column->addLayout(stats);
    column->addSpacing(8);

    // Built even when no recording is known, so that setRecording() and the text getters can rely
    // on the row and its labels existing.
    recordingRow_ = new QWidget(card);
    recordingRow_->setObjectName(QStringLiteral("MeetingEndRecordingRow"));
    recordingRow_->setAutoFillBackground(true);
    QPalette rowPal = recordingRow_->palette();
    rowPal.setColor(QPalette::Window, kRowFill);
    recordingRow_->setPalette(rowPal);
    auto* row = new QHBoxLayout(recordingRow_);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new PlainLabel(recordingRow_);
    icon->setPixmap(shareGlyphPixmap(ShareGlyph::recording, kRecordRed, kRecordIcon));
    row->addWidget(icon);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    QFont nameFont = font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::Medium);
    recordingName_ = new ElidedLabel(QString(), nameFont, QColor::fromRgba(AppTheme::kTextPrimary),
                                     Qt::AlignLeft | Qt::AlignVCenter, recordingRow_);
    recordingMeta_ = text(recordingRow_, QString(), 12, QFont::Normal, AppTheme::kTextTertiary);
    // Has to follow text(), which centres every label it makes; here the line belongs flush left
    // under the name.
    recordingMeta_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lines->addWidget(recordingName_);
    lines->addWidget(recordingMeta_);
    row->addLayout(lines, 1);
    recordingButton_ = new QPushButton(app::tr(QStringLiteral("record.open")), recordingRow_);
    recordingButton_->setObjectName(QStringLiteral("MeetingEndRecordingButton"));
    recordingButton_->setCursor(Qt::PointingHandCursor);
    recordingButton_->setStyleSheet(outlinedStyle(6, 3));
    connect(recordingButton_, &QPushButton::clicked, this, &MeetingEndPage::openRecording);
    row->addWidget(recordingButton_);
    column->addWidget(recordingRow_);
    // Stays hidden until setRecording() receives a record.
    recordingRow_->hide();

    back_ = new QPushButton(app::tr(QStringLiteral("meeting.backToList")), card);
    back_->setObjectName(QStringLiteral("MeetingEndBackButton"));
    back_->setCursor(Qt::PointingHandCursor);
    back_->setStyleSheet(outlinedStyle(8));
    back_->setMinimumHeight(40);
    connect(back_, &QPushButton::clicked, this, &MeetingEndPage::backToList);
    column->addWidget(back_);
    // Puts the keyboard on the way out: Space presses the focused button.
    back_->setFocus();

    // The default lookup captures the container, not the page, so it stays usable if the page goes
    // first. The lambda merely returns the task made by fetch(), and the HTTP client is read when
    // the lookup is called.
    if (!lookup && container_) {
        engine::ProviderContainer* owner = container_;
        lookup = [owner](qint64 id) {
            return MeetingEndRecording::fetch(owner->read(dioProvider), id);
        };
    }
    // Must remain the last step: a lookup that finishes without suspending calls setRecording()
    // right away, and that needs the row and its labels.
    if (lookup && summary_.recordingId) lookUpRecording(std::move(lookup), *summary_.recordingId);
}

MeetingEndPage::~MeetingEndPage() = default;

// Takes the lookup by value so that the callable and its captures live in the coroutine until the
// answer is there. The page may be closed meanwhile, hence the guard before setRecording().
QCoro::Task<void> MeetingEndPage::lookUpRecording(RecordingLookup lookup, qint64 id) {
    QPointer<MeetingEndPage> self(this);
    std::optional<RecordingModel> found = co_await lookup(id);
    if (!self) co_return;
    setRecording(std::move(found));
}

// Can be called again at any time with another record or none. Without one the row is hidden but
// its labels keep their old texts, which is why the text getters check the row first.
void MeetingEndPage::setRecording(std::optional<RecordingModel> recording) {
    recording_ = std::move(recording);
    recordingRow_->setVisible(recording_.has_value());
    if (!recording_) return;
    recordingName_->setText(recordingName(*recording_));
    // The length shown is the meeting's, from the summary, not the record's own durationSeconds.
    recordingMeta_->setText(recordingMeta(*recording_, _durationText()));
}

void MeetingEndPage::setRecordingOpener(RecordingOpener opener) { opener_ = std::move(opener); }

// Asks isHidden() rather than isVisible(), which would be false as long as the page itself is not
// on screen.
bool MeetingEndPage::hasRecordingRow() const { return !recordingRow_->isHidden(); }

QString MeetingEndPage::recordingNameText() const {
    return hasRecordingRow() ? recordingName_->text() : QString();
}

QString MeetingEndPage::recordingMetaText() const {
    return hasRecordingRow() ? recordingMeta_->text() : QString();
}

// Negative input counts as 0. For 3725 seconds the parts are 1 hour, 2 minutes and 5 seconds,
// giving 1:02:05; 3599 gives 59:59 without an hour, and 3600 gives 1:00:00. The hour is not
// padded.
QString MeetingEndPage::durationText(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (hours == 0) return two(minutes) + QLatin1Char(':') + two(rest);
    return QString::number(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(rest);
}

QString MeetingEndPage::recordingName(const RecordingModel& recording) {
    // The server's own name; a recording still being written may not have one yet.
    return recording.fileName.isEmpty() ? recording.statusText() : recording.fileName;
}

QString MeetingEndPage::recordingMeta(const RecordingModel& recording,
                                      const QString& durationText) {
    QString meta = app::tr(QStringLiteral("record.meta"), {durationText});
    // parseTime() yields UTC for a time with a zone, so it is converted for display: 14:30 UTC
    // reads 16:30 on a machine two hours ahead. A time without a zone is already local and stays
    // as it is.
    if (recording.startedAt)
        meta += QStringLiteral(" · ") + recording.startedAt->toLocalTime().toString(kStartFormat);
    return meta;
}

// With a container it first pops the router down to its first route, which can destroy this page.
// The signal therefore goes out only if the page is still there, or if there was no container to
// begin with.
void MeetingEndPage::backToList() {
    if (container_) {
        engine::Router& router = container_->read(routerProvider);
        QPointer<MeetingEndPage> self(this);
        // Everything above the first route goes, this page and the room below it included.
        while (router.canPop()) {
            // A refused pop must end the loop, as canPop() could stay true and keep it running
            // forever.
            if (!router.pop()) break;
        }
        // The loop uses only the local router reference; from here on members are needed, so the
        // page must still exist.
        if (!self) return;
    }
    emit backRequested();
}

void MeetingEndPage::openRecording() {
    if (!recording_) return;
    // A copy, because a slot of recordingOpened or the opener may call setRecording() and replace
    // the stored record while it is in use.
    const RecordingModel recording = *recording_;
    // Emitted before a way to open is chosen, so listeners hear of the click even when neither an
    // opener nor a container is set.
    emit recordingOpened(recording.id);
    // An opener set by the caller replaces the built-in player entirely.
    if (opener_) {
        opener_(recording);
        return;
    }
    if (!container_) return;
    // The player goes on the root navigator, above the main window's screens like this page.
    engine::Router* router = rootNavigatorKey.router();
    // The root navigator may have no router at this moment; then the click opens nothing.
    if (!router) return;
    // The player receives only the id, not the record held here.
    router->pushPage(new RecordingPlayerPage(*container_, recording.id),
                     engine::Transition::fade());
}

}  // namespace app
