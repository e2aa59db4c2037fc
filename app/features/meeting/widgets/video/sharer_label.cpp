/*
 * Draws a rounded plate with an icon and a line naming the sharer. The constructor builds both
 * labels once, setSharer() changes the text, and paintEvent() lays the plate under them.
 */
#include "features/meeting/widgets/video/sharer_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/i18n/i18n.h"
#include "features/meeting/widgets/video/share_glyphs.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
const QColor kPlate(0x1E, 0x88, 0xE5, 235);  // nearly opaque blue
constexpr int kIconSize = 14;
constexpr int kTextSize = 12;
constexpr int kRadius = 6;
}  // namespace

SharerLabel::SharerLabel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SharerLabel"));
    // Clicks and drags on the plate go through to what lies beneath, so it does not block zooming
    // and panning there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    icon_ = new PlainLabel(this);
    icon_->setPixmap(shareGlyphPixmap(ShareGlyph::presentToAll, Qt::white, kIconSize));
    text_ = new PlainLabel(this);
    // Names are shown as typed; automatic detection could read one holding tags as rich text.
    text_->setTextFormat(Qt::PlainText);
    QFont font = text_->font();
    font.setPixelSize(kTextSize);
    text_->setFont(font);
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    text_->setPalette(pal);
    row->addWidget(icon_);
    row->addWidget(text_);
}

void SharerLabel::setSharer(const QString& label) {
    text_->setText(app::tr(QStringLiteral("meeting.sharingScreen"), {label}));
    // The view places the plate without a layout, so its size must follow the text here.
    adjustSize();
}

QString SharerLabel::text() const { return text_->text(); }

void SharerLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPlate);
    p.drawRoundedRect(rect(), kRadius, kRadius);
}

}  // namespace app
