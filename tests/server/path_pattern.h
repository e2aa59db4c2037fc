#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace testserver {

// A path such as "/conversations/{id}/messages": "{name}" takes one segment, a final "*" the rest.
class PathPattern {
public:
    explicit PathPattern(const QString& pattern);

    std::optional<QHash<QString, QString>> match(const QString& path) const;
    const QString& text() const { return text_; }

private:
    QString text_;
    QStringList segments_;
};

}  // namespace testserver
