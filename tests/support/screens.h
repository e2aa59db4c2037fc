#pragma once

// Rendering screens to PNG files for looking at: every screens test draws in the light theme
// with the Chinese texts of the built-in language pack.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "engine/storage/preference_store.h"
#include "tests/support/await.h"

namespace testing_support {

// For SetUpTestSuite: the theme, the built-in texts of |i18nDir| in Chinese, and |screensDir|.
inline void setUpScreens(const QString& i18nDir, const QString& screensDir) {
    QStandardPaths::setTestModeEnabled(true);
    app::AppTheme::apply(*qApp);
    app::I18n::instance().reset();
    app::I18n::instance().setBuiltinPackDir(i18nDir);
    static QTemporaryDir support;
    app::I18n::instance().setSupportDir(support.path());
    await(app::I18n::instance().init(engine::PreferenceStore::inMemory(), QStringLiteral("zh_CN")));
    QDir().mkpath(screensDir);
}

// For TearDownTestSuite.
inline void tearDownScreens() {
    app::I18n::instance().reset();
    qApp->setStyleSheet(QString());
}

// Writes |widget| as it is drawn now to |screensDir|/|name|.png.
inline void saveScreen(QWidget& widget, const QString& screensDir, const char* name) {
    QCoreApplication::processEvents();
    const QPixmap shot = widget.grab();
    const QString path = screensDir + QStringLiteral("/%1.png").arg(QLatin1String(name));
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
}

}  // namespace testing_support
