#include <gtest/gtest.h>

#include <algorithm>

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

// Every label and tooltip of the application takes its text as typed: no code makes a QLabel of
// its own in any form, switches a label to markup, or sets a tooltip without plainToolTip. The
// two labels that use markup for their line height, and escape what they show, are the only
// exceptions.
TEST(PlainLabel, IsTheOnlyLabelTheApplicationMakes) {
    const QString root = qEnvironmentVariable("QUENLO_SOURCE_DIR") + QStringLiteral("/app");
    const QRegularExpression made(QStringLiteral(
        R"(\bnew\s+QLabel\b|\bpublic\s+QLabel\b|[:,]\s*QLabel\s*[({]|\bQLabel\s+\w+\s*[({;]|)"
        R"(\bmake_(unique|shared)\s*<\s*QLabel\s*>|\bQLabel\s*\{)"));
    const QRegularExpression markup(
        QStringLiteral(R"(setTextFormat\s*\(\s*Qt::(RichText|AutoText|MarkdownText)\b)"));
    // Across lines: the argument may start on the next one.
    const QRegularExpression tooltip(QStringLiteral(R"(\bsetToolTip\s*\((?!\s*plainToolTip\s*\())"));
    // The tray's tooltip is handed to the platform's tray, not drawn by a widget.
    const QRegularExpression trayTooltip(QStringLiteral(R"(\btray_->setToolTip\b)"));
    const QRegularExpression literal(QStringLiteral(R"("(?:[^"\\\n]|\\.)*")"));
    const QStringList escapedRichText{QStringLiteral("/app/shared/widgets/confirm_dialog.cpp"),
                                      QStringLiteral("/app/core/update/widgets/update_dialog.cpp")};
    QStringList offenders;
    QStringList exceptionsSeen;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/plain_label."))) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        // Texts in quotes are no code: a style sheet may name "QLabel{...}".
        QString source = QString::fromUtf8(file.readAll());
        source.replace(literal, QStringLiteral("\"\""));
        const bool mayUseMarkup = std::any_of(escapedRichText.begin(), escapedRichText.end(),
                                              [&](const QString& p) { return path.endsWith(p); });
        auto report = [&](qsizetype at) {
            const qsizetype line = source.left(at).count(u'\n');
            offenders << QStringLiteral("%1:%2: %3")
                             .arg(path)
                             .arg(line + 1)
                             .arg(source.section(u'\n', int(line), int(line)).trimmed());
        };
        for (auto m = made.globalMatch(source); m.hasNext();) report(m.next().capturedStart());
        for (auto m = markup.globalMatch(source); m.hasNext();) {
            const qsizetype at = m.next().capturedStart();
            if (mayUseMarkup)
                exceptionsSeen << path;
            else
                report(at);
        }
        for (auto m = tooltip.globalMatch(source); m.hasNext();) {
            const QRegularExpressionMatch found = m.next();
            const qsizetype from = std::max<qsizetype>(0, found.capturedStart() - 7);
            if (!trayTooltip.match(source.mid(from, found.capturedEnd() - from)).hasMatch())
                report(found.capturedStart());
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found under " << root.toStdString();
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
    exceptionsSeen.removeDuplicates();
    EXPECT_EQ(exceptionsSeen.size(), escapedRichText.size()) << "an exception that is gone is no exception";
}

}  // namespace
}  // namespace app
