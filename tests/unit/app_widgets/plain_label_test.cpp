#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>

#include "shared/widgets/plain_label.h"

namespace app {
namespace {

const char* const kTyped[] = {
    "<font size=7 color=red>Host</font>",
    "A<B>C",
    "<b>Bob</b> & <i>Co</i>",
    "Tom &amp; Jerry",
};

TEST(PlainLabel, ShowsWhatItIsGivenAsTyped) {
    for (const char* typed : kTyped) {
        const QString text = QString::fromUtf8(typed);
        PlainLabel made(text);
        EXPECT_EQ(made.textFormat(), Qt::PlainText) << typed;
        PlainLabel later;
        later.setText(text);
        EXPECT_EQ(later.textFormat(), Qt::PlainText) << typed;
        EXPECT_EQ(later.text(), text);
    }
}

// A tooltip that looks like markup is read as markup by Qt: it is handed over so that it reads
// as typed; one that does not is left as it is.
TEST(PlainLabel, ToolTipsReadAsTyped) {
    for (const char* typed : kTyped) {
        const QString text = QString::fromUtf8(typed);
        const QString tip = plainToolTip(text);
        if (!Qt::mightBeRichText(text)) {
            EXPECT_EQ(tip, text);
            continue;
        }
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), text) << typed;
    }
    EXPECT_EQ(plainToolTip(QStringLiteral("Weekly")), QStringLiteral("Weekly"));
}

// Every label of the application takes its text as typed: no code makes a bare QLabel.
TEST(PlainLabel, IsTheOnlyLabelTheApplicationMakes) {
    const QString root = qEnvironmentVariable("QUENLO_SOURCE_DIR") + QStringLiteral("/app");
    const QRegularExpression bare(QStringLiteral(
        R"(\bnew\s+QLabel\b|\bpublic\s+QLabel\b|[:,]\s*QLabel\s*\(|\bQLabel\s+\w+\s*[({;])"));
    QStringList offenders;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/plain_label."))) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString source = QString::fromUtf8(file.readAll());
        const QStringList lines = source.split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (bare.match(lines[i]).hasMatch())
                offenders
                    << QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(lines[i].trimmed());
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found under " << root.toStdString();
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
}

}  // namespace
}  // namespace app
