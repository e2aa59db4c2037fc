/*
 * Wraps a line edit in a padded row and passes its text on, trimmed, as the query on each change.
 */
#include "features/im/widgets/conversation_search_field.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "features/im/widgets/conversation_list_glyphs.h"

namespace app {

ConversationSearchField::ConversationSearchField(Metrics metrics, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    // The gap below belongs to this row, so a layout with no spacing still keeps the list off the
    // field.
    layout->setContentsMargins(metrics.paddingH, 0, metrics.paddingH, kBottomGap);
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(app::tr(QStringLiteral("im.searchHint")));
    edit_->setFixedHeight(metrics.height);
    edit_->setClearButtonEnabled(true);
    edit_->addAction(QIcon(ConversationListGlyphs::pixmap(ConversationListGlyphs::Glyph::search,
                                                          metrics.iconSize,
                                                          QColor::fromRgba(AppTheme::kTextTertiary))),
                     QLineEdit::LeadingPosition);
    layout->addWidget(edit_);
    // textChanged also fires for the clear button and for setText(), so those update the query
    // like typing does. Going from "bob" to "bob " emits "bob" again.
    connect(edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { emit queryChanged(text.trimmed()); });
}

}  // namespace app
