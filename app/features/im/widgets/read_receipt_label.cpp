/*
 * Decides whether a message bubble carries a read label and which text it gets; applies() is the
 * gate, and label() asks it before reading the counts.
 */
#include "features/im/widgets/read_receipt_label.h"

#include "core/i18n/i18n.h"

namespace app::read_receipt {

bool applies(const MessageModel& m, const LabelInput& in) {
    return in.receiptsEnabled && in.mine && !m.isPending && !m.sendFailed && !m.revokedAt;
}

std::optional<QString> label(const MessageModel& m, const LabelInput& in) {
    if (!applies(m, in)) return std::nullopt;
    if (!in.isGroup)
        return app::tr(in.readCount < 1 ? QStringLiteral("im.unread") : QStringLiteral("im.read"));
    // Comes after the direct-chat return, so a direct chat still gets its label when othersCount
    // is 0.
    if (in.othersCount == 0) return std::nullopt;
    return app::tr(QStringLiteral("im.readCount"), {in.readCount, in.othersCount});
}

}  // namespace app::read_receipt
