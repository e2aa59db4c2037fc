// The lock screen under the application's own theme: its dark page and its text button keep their
// look, the way the running client shows them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "core/storage/lock_storage.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "features/profile/pages/lock_page.h"

namespace app {
namespace {

class LockPageLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::apply(*qApp);
        LockStorage::init(engine::PreferenceStore::inMemory());
    }
    void TearDown() override {
        LockStorage::init(nullptr);
        qApp->setStyleSheet(QString());
        AppTheme::apply(*qApp, 1.0);
        qApp->setStyleSheet(QString());
    }
};

TEST_F(LockPageLookTest, KeepsItsDarkPageAndItsTextButtonUnderTheApplicationTheme) {
    engine::ProviderContainer container;
    LockPage page(container);
    page.resize(420, 640);
    page.show();
    QCoreApplication::processEvents();
    const QImage image = page.grab().toImage();
    const QRgb dark = LockPage::kBackground & 0xFFFFFF;
    for (const QPoint at : {QPoint(4, 4), QPoint(image.width() - 5, image.height() - 5),
                            QPoint(image.width() / 2, 8)})
        EXPECT_EQ(image.pixel(at) & 0xFFFFFF, dark) << at.x() << "," << at.y();
    // "Forgot PIN" is a text button on the dark page, not a filled one.
    const QRect forgot(page.forgotButton()->mapTo(&page, QPoint(0, 0)),
                       page.forgotButton()->size());
    EXPECT_EQ(image.pixel(forgot.left() + 3, forgot.center().y()) & 0xFFFFFF, dark);
}

}  // namespace
}  // namespace app
