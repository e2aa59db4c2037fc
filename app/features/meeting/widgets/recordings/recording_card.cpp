/*
 * Builds a recording's card once, in its constructor, from a model it keeps, and turns clicks on
 * it into signals. File-local helpers make the icon lines and flat buttons, and the static
 * functions choose the badge, title and time text. The buttons exist only for a playable
 * recording. Both the play button and a tap on the card end in playRequested, so a listener needs
 * one handler for the two, and the card itself starts nothing.
 */
#include "features/meeting/widgets/recordings/recording_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// Text sizes are pixels, used through setPixelSize or as px in a style sheet, so they do not
// follow the font's point size.
constexpr int kTitleSize = 15;
constexpr int kInfoSize = 13;
constexpr int kBadgeSize = 12;
constexpr int kIconSize = 14;
constexpr int kLineSpacing = 6;
constexpr QRgb kRecordingText = 0xFFF56C6C;
constexpr QRgb kRecordingFill = 0xFFFEE2E2;
constexpr QRgb kDeletedText = 0xFF999999;
constexpr QRgb kDeletedFill = 0xFFEFF1F4;
constexpr QRgb kCompletedText = 0xFF10B981;
constexpr QRgb kCompletedFill = 0xFFDCFCE7;
const auto kShareText = QStringLiteral("分享");

// QColor::name() gives #rrggbb and drops the alpha byte: 0xFFF56C6C becomes "#f56c6c". A
// translucent colour would come out opaque.
QString rgb(QRgb color) {
    return QColor::fromRgba(color).name();
}

QFont sized(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// An icon and one elided line.
QWidget* infoLine(QWidget* parent, QStyle::StandardPixmap icon, const QString& text) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* glyph = new PlainLabel(line);
    glyph->setPixmap(line->style()->standardIcon(icon).pixmap(kIconSize, kIconSize));
    layout->addWidget(glyph);
    // Stretch 1 gives the text all the width the icon leaves, so a long text is cut and the icon
    // keeps its size.
    layout->addWidget(new ElidedLabel(text, sized(kInfoSize), QColor::fromRgba(AppTheme::kTextBody),
                                      Qt::AlignLeft | Qt::AlignVCenter, line),
                      1);
    return line;
}

// The icon comes from the parent's style, so the parent must not be null. The object name is read
// as Latin-1 and should stay plain ASCII.
QPushButton* textButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& text,
                        QRgb color, const char* name) {
    auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The text is one pixel larger than the info lines, 13 + 1 = 14. The hover rule changes only
    // the background, so the button keeps its size under the pointer.
    button->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:4px 8px;"
                                         "font-size:%2px;background:transparent;}"
                                         "QPushButton:hover{background:%3;border-radius:6px;}")
                              .arg(rgb(color))
                              .arg(kInfoSize + 1)
                              .arg(rgb(AppTheme::kHoverFill)));
    return button;
}

}  // namespace

RecordingCard::BadgeStyle RecordingCard::badgeStyle(int status) {
    if (status == recording_status::kRecording)
        return {app::tr(QStringLiteral("meeting.recording")), kRecordingText, kRecordingFill};
    if (status == recording_status::kDeleted)
        return {app::tr(QStringLiteral("record.deleted")), kDeletedText, kDeletedFill};
    return {app::tr(QStringLiteral("record.completed")), kCompletedText, kCompletedFill};
}

QString RecordingCard::titleOf(const RecordingModel& r) {
    if (!r.meeting.title.isEmpty()) return r.meeting.title;
    if (!r.fileName.isEmpty()) return r.fileName;
    // With neither a meeting title nor a file name, the id goes into the translated fallback, so
    // two unnamed recordings can still be told apart.
    return app::tr(QStringLiteral("record.fallbackName"), {r.id});
}

// A UTC time of 01:07 reads "09:07" on a computer at UTC+8, and the date moves with it when the
// shift crosses midnight.
QString RecordingCard::formatTime(const QDateTime& time) {
    // The server's UTC times are shown as the user's wall clock; wall-clock times as written.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

RecordingCard::RecordingCard(RecordingModel recording, QWidget* parent)
    : QFrame(parent), recording_(std::move(recording)) {
    setObjectName(QStringLiteral("recordingCard"));
    // The selector names this object, so the border and white fill do not spread to the labels and
    // buttons inside, which would inherit a bare rule.
    setStyleSheet(QStringLiteral("#recordingCard{background:white;border:1px solid %1;"
                                 "border-radius:%2px;}")
                      .arg(rgb(kBorder))
                      .arg(kRadius));
    // The constructor's parameter has been moved from by now, so everything below reads the stored
    // member.
    const RecordingModel& r = recording_;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kLineSpacing);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new ElidedLabel(titleOf(r), sized(kTitleSize, true),
                                  QColor::fromRgba(AppTheme::kTextPrimary),
                                  Qt::AlignLeft | Qt::AlignVCenter, this);
    title->setObjectName(QStringLiteral("recordingTitle"));
    titleRow->addWidget(title, 1);
    const BadgeStyle badge = badgeStyle(r.status);
    auto* pill = new PlainLabel(badge.text, this);
    pill->setObjectName(QStringLiteral("recordingBadge"));
    pill->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:9px;"
                                       "padding:2px 8px;font-size:%3px;")
                            .arg(rgb(badge.color), rgb(badge.background))
                            .arg(kBadgeSize));
    titleRow->addWidget(pill);
    column->addLayout(titleRow);

    if (!r.fileName.isEmpty()) column->addWidget(infoLine(this, QStyle::SP_FileIcon, r.fileName));
    // Duration and size both have stretch 1 and share the row's width equally.
    auto* halves = new QHBoxLayout;
    halves->addWidget(infoLine(this, QStyle::SP_BrowserReload,
                               app::tr(QStringLiteral("meeting.duration"), {r.durationText()})),
                      1);
    halves->addWidget(infoLine(this, QStyle::SP_DriveHDIcon, r.fileSizeText()), 1);
    column->addLayout(halves);
    if (r.startedAt)
        column->addWidget(
            infoLine(this, QStyle::SP_FileDialogDetailedView, formatTime(*r.startedAt)));

    // The model is not changed after construction, so this test and the one on mouse release
    // agree: a card with a play button also plays on a tap.
    if (r.isPlayable()) {
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        share_ =
            textButton(this, QStyle::SP_ArrowForward, kShareText, kShareGrey, "recordingShare");
        play_ = textButton(this, QStyle::SP_MediaPlay, app::tr(QStringLiteral("record.play")),
                           AppTheme::kPrimary, "recordingPlay");
        // Signal is connected to signal: the button's checked flag is dropped and the card's own
        // signal goes out without arguments.
        connect(share_, &QPushButton::clicked, this, &RecordingCard::shareRequested);
        connect(play_, &QPushButton::clicked, this, &RecordingCard::playRequested);
        actions->addWidget(share_);
        actions->addWidget(play_);
        column->addLayout(actions);
        setCursor(Qt::PointingHandCursor);
    }
}

// A left press on one of the buttons is accepted there and does not arrive here, so clicking share
// does not count as a tap on the card.
void RecordingCard::mousePressEvent(QMouseEvent* event) {
    tap_.press(*event);
    QFrame::mousePressEvent(event);
}

void RecordingCard::mouseReleaseEvent(QMouseEvent* event) {
    // The gesture is asked first, so it sees the release even when the recording is not playable.
    // The other order would leave it with a press that had no end.
    if (tap_.release(*event, rect()) && recording_.isPlayable()) emit playRequested();
    QFrame::mouseReleaseEvent(event);
}

}  // namespace app
