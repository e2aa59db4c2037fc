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
    // The window just shown gets its first frame in a turn of its own.
    co_await engine::sleepFor(nextTurn);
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
