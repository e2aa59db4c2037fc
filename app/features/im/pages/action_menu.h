#pragma once

#include <QMenu>
#include <QString>

namespace app {

// A popup menu of 42 px rows, each a glyph and a text, red for destructive entries. Reports the
// chosen entry's value; closing it otherwise reports nothing. Deletes itself when closed.
class ActionMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 42;
    static constexpr int kMinWidth = 150;

    explicit ActionMenu(QWidget* parent = nullptr);

    void addEntry(const QString& glyph, const QString& text, const QString& value,
                  bool danger = false);
    QStringList values() const;

signals:
    void chosen(const QString& value);
};

}  // namespace app
