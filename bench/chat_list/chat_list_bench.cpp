// The chat's message list against its targets, with 10,000 loaded messages of mixed types:
//   first frame (construct, load, lay out and paint the bottom screen)  under 100 ms
//   scrolling one screen (lay out and paint the newly shown rows)        under 8 ms
//   memory growth of the whole exercise                                   under 30 MB
//
//   chat_list_bench                      full run; exits 1 when a target is missed
//   QUENLO_BENCH_SHORT=1 chat_list_bench  a brief run for CI; fails only when it cannot scroll

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench/support/bench_run.h"
#include "core/theme/app_theme.h"
#include "features/im/models/message_model.h"
#include "features/im/widgets/message_list_view.h"

namespace {

using app::MessageModel;
namespace message_type = app::message_type;

constexpr int kMessages = 10'000;
constexpr qint64 kMe = 1;
constexpr QSize kViewSize{900, 800};
constexpr int kScreensScrolled = 60;
constexpr int kShortScreensScrolled = 10;
constexpr double kFirstFrameTargetMs = 100.0;
constexpr double kScrollTargetMs = 8.0;
constexpr double kMemoryTargetMb = 30.0;

bool shortMode() { return qEnvironmentVariableIntValue("QUENLO_BENCH_SHORT") == 1; }

MessageModel benchMessage(int i) {
    MessageModel m;
    m.id = 1000 + i;
    m.conversationId = 1;
    m.senderId = i % 3 == 0 ? kMe : 2 + i % 5;
    m.senderName = QStringLiteral("Member %1").arg(m.senderId);
    m.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i * 60'000LL, Qt::UTC);
    switch (i % 10) {
        case 6:
            m.type = message_type::kImage;
            m.fileUrl = QStringLiteral("/uploads/pic%1.png").arg(i % 50);
            break;
        case 7:
            m.type = message_type::kFile;
            m.fileName = QStringLiteral("quarterly report %1.pdf").arg(i);
            m.fileSize = 1000 + i * 37;
            m.fileUrl = QStringLiteral("/uploads/f%1.pdf").arg(i);
            break;
        case 8:
            m.type = message_type::kCallRecord;
            m.content = QStringLiteral(R"({"type":%1,"status":1,"duration":%2})").arg(1 + i % 2).arg(i % 300);
            break;
        case 9:
            m.type = message_type::kMeetingInvite;
            m.content = QStringLiteral(R"({"title":"Sync %1","code":"%2","meeting_id":%1})").arg(i).arg(100000000 + i);
            break;
        default:
            m.type = message_type::kText;
            m.content = QStringLiteral("Message %1: ").arg(i) +
                        QString(QStringLiteral("the quick brown fox jumps over the lazy dog ")).repeated(1 + i % 6);
            if (i % 11 == 0) {
                m.content += QStringLiteral(" @Member2");
                m.atUsers = {2};
            }
    }
    if (i % 50 == 0) {
        m.type = message_type::kSystemNotice;
        m.content = QStringLiteral("Member %1 joined the group").arg(i);
    }
    if (i % 37 == 0) m.revokedAt = m.createdAt;
    if (i % 13 == 0 && i > 0) m.replyToId = 1000 + i - 5;
    return m;
}

void paintInto(app::MessageListView& view, QImage& frame) {
    QPainter painter(&frame);
    view.viewport()->render(&painter);
}

constexpr int kLabelWidth = 28;

bool report(const char* name, double value, double target, const char* unit) {
    return bench_support::reportFigure(name, kLabelWidth, value, target, unit);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    app::AppTheme::apply(app);

    QList<MessageModel> messages;
    messages.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) messages.append(benchMessage(i));
    // Warm the font and style caches the way a running client already has them.
    {
        app::MessageListView warm;
        warm.resize(kViewSize);
        warm.setMessages(messages.mid(0, 50), false);
        warm.show();
        QImage frame(kViewSize, QImage::Format_ARGB32_Premultiplied);
        paintInto(warm, frame);
    }
    QCoreApplication::processEvents();

    const double rssBefore = bench_support::residentMb();
    QElapsedTimer timer;
    timer.start();
    auto* view = new app::MessageListView;
    view->setCurrentUserId(kMe);
    view->resize(kViewSize);
    view->show();
    view->setMessages(messages, false);
    view->scrollToBottom(false);
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    paintInto(*view, frame);
    const double firstFrameMs = timer.nsecsElapsed() / 1e6;

    const int screens = shortMode() ? kShortScreensScrolled : kScreensScrolled;
    const int step = view->viewport()->height();
    double total = 0;
    double worst = 0;
    int done = 0;
    for (int i = 0; i < screens && view->scrollOffset() > 0; ++i) {
        timer.restart();
        view->jumpTo(view->scrollOffset() - step);
        paintInto(*view, frame);
        const double ms = timer.nsecsElapsed() / 1e6;
        total += ms;
        worst = std::max(worst, ms);
        ++done;
    }
    QCoreApplication::processEvents();
    const double growth = bench_support::residentMb() - rssBefore;

    std::printf("chat_list_bench: %d messages, %dx%d view, %d screens scrolled%s\n", kMessages,
                kViewSize.width(), kViewSize.height(), done, shortMode() ? " (short run)" : "");
    bool met = report("first frame", firstFrameMs, kFirstFrameTargetMs, "ms");
    met = report("scroll one screen (mean)", done ? total / done : 0, kScrollTargetMs, "ms") && met;
    met = report("scroll one screen (worst)", worst, kScrollTargetMs, "ms") && met;
    met = report("memory growth", growth, kMemoryTargetMb, "MB") && met;
    delete view;
    // Ends as the client does, through the event loop, which tells the picture downloads still
    // running to end; what that leaves queued is delivered before the application goes.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // A short run judges no figure, but it must have scrolled.
    if (done == 0) return 1;
    if (shortMode()) return 0;
    return met ? 0 : 1;
}
