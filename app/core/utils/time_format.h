#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

// Times are held as UTC instants from the moment they are read (server texts, cache rows, the
// clock); only these helpers turn them into the user's wall-clock time, for display.
namespace app::time_format {

// An ISO-8601 text as a UTC instant: with a zone designator it is taken as given, without one as
// the local time of this computer. None when the text does not parse.
std::optional<QDateTime> parseIso(const QString& text);

// The current instant, in UTC.
QDateTime nowUtc();

QDateTime fromEpochMs(qint64 ms);
qint64 toEpochMs(const QDateTime& instant);

// The instant on this computer's clock.
QDateTime toLocal(const QDateTime& instant);

// The instant in local time with a QDateTime pattern ("HH:mm", "MM-dd", "yyyy-MM-dd HH:mm").
QString formatLocal(const QDateTime& instant, QStringView pattern);

}  // namespace app::time_format
