/*
 * A fixed-size widget that paints one of three icons through the shared glyph painters. Only the
 * spinner moves: its timer advances phase_ and asks for a repaint, and runs just between the show
 * and hide events.
 */
#include "features/im/widgets/conversation_list_icon.h"

#include <QPainter>

#include "core/shell/glyph_painter.h"
#include "features/im/widgets/bubble_glyphs.h"
#include "features/im/widgets/conversation_list_glyphs.h"

namespace app {

namespace {
constexpr qreal kPhaseStep = 0.04;
}  // namespace

ConversationListIcon::ConversationListIcon(Kind kind, int size, QColor color, QWidget* parent)
    : QWidget(parent), kind_(kind), color_(color) {
    setFixedSize(size, size);
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    spin_.setInterval(kSpinnerStepMs);
    connect(&spin_, &QTimer::timeout, this, [this] {
        phase_ += kPhaseStep;
        // Subtracting 1 keeps any remainder, so the motion does not jump at the wrap. At 0.04
        // every 30 ms a cycle takes about 25 ticks, or 750 ms.
        if (phase_ >= 1) phase_ -= 1;
        update();
    });
}

void ConversationListIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    switch (kind_) {
    case Kind::spinner:
        BubbleGlyphs::paintSpinner(p, box, color_, phase_);
        break;
    case Kind::error:
        GlyphPainter::paint(p, box, GlyphPainter::Glyph::error, color_);
        break;
    case Kind::chatBubbleOutline:
        ConversationListGlyphs::paint(p, box, ConversationListGlyphs::Glyph::chatBubbleOutline,
                                      color_);
        break;
    }
}

void ConversationListIcon::showEvent(QShowEvent*) {
    if (kind_ == Kind::spinner) spin_.start();
}

void ConversationListIcon::hideEvent(QHideEvent*) {
    // phase_ is kept, so a spinner shown again continues where it stopped.
    spin_.stop();
}

}  // namespace app
