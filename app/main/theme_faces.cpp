#include "main/theme_faces.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include "core/theme/app_theme.h"
#include "engine/async/sleep.h"

namespace app {

namespace {
constexpr int kSamplePixelSize = 14;

void measure(QFont::Weight weight, const QString& text) {
    QFontMetrics(AppTheme::font(kSamplePixelSize, weight)).horizontalAdvance(text);
}
}  // namespace

QCoro::Task<void> openThemeFaces() {
    constexpr std::chrono::milliseconds nextTurn(0);
    // The window just shown gets its first frame first: its expose comes back from the display
    // server a few milliseconds after the show, and a step taken at once would run before it, or
    // straight after it in the same turn. One frame's time leaves it a turn of its own.
    constexpr std::chrono::milliseconds firstFrame(16);
    co_await engine::sleepFor(firstFrame);
    // The font list and the regular face for Latin text, then the faces (and the fallback search)
    // for Han text, then the bold ones.
    QFontDatabase::families();
    measure(QFont::Normal, QStringLiteral("A"));
    co_await engine::sleepFor(nextTurn);
    measure(QFont::Normal, QStringLiteral("\u4E2D"));
    co_await engine::sleepFor(nextTurn);
    measure(QFont::Bold, QStringLiteral("A\u4E2D"));
    co_await engine::sleepFor(nextTurn);
}

}  // namespace app
