#include <gtest/gtest.h>

#include <QFont>

#include "shared/widgets/elided_label.h"

namespace app::testing {
namespace {

// A label given its own size hint shows its whole text: the hint must not round the text's
// fractional width down below what the painter elides against.
TEST(ElidedLabelTest, ALabelAtItsSizeHintShowsItsWholeText) {
    const char* texts[] = {"会议号：1234567890", "Weekly product review", "1/100", "00:25:01",
                           "Alice Chen（我）", "iiiiiiii", "WWWW"};
    for (int px : {11, 12, 13, 15, 17}) {
        QFont font;
        font.setPixelSize(px);
        for (const char* t : texts) {
            const QString text = QString::fromUtf8(t);
            ElidedLabel label(text, font, Qt::white, Qt::AlignLeft);
            label.resize(label.sizeHint());
            EXPECT_EQ(label.shownText(), text) << t << " at " << px << " px";
        }
    }
}

TEST(ElidedLabelTest, ANarrowerLabelElides) {
    QFont font;
    font.setPixelSize(13);
    ElidedLabel label(QStringLiteral("Weekly product review"), font, Qt::white, Qt::AlignLeft);
    label.resize(label.sizeHint().width() / 2, label.sizeHint().height());
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026))) << label.shownText().toStdString();
}

}  // namespace
}  // namespace app::testing
