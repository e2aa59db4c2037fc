#pragma once

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include "core/i18n/i18n.h"
#include "tests/support/await.h"

namespace testing_support {

// Installs |texts| as the Chinese pack of a throwaway support folder, so that tests see which key
// was chosen and with which arguments. Meant for SetUpTestSuite().
inline void installPlaceholderTexts(const QJsonObject& texts) {
    static QTemporaryDir supportDir;
    app::I18n& i18n = app::I18n::instance();
    i18n.setSupportDir(supportDir.path());
    await(i18n.applyRemotePack(QStringLiteral("zh"), texts));
}

}  // namespace testing_support
