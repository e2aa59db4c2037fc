#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace app {

// Saves a message's file where the user chooses.
class MediaSaver {
public:
    // Asks for a place (|fileName|, made safe, is the suggestion; its extension is the only
    // file type offered) and downloads |url| there. The saved path, or none when the user
    // cancelled (nothing is downloaded then). Throws std::runtime_error when the download fails;
    // a failed download leaves no partial file behind.
    static QCoro::Task<std::optional<QString>> saveFromUrl(const QString& url,
                                                           const QString& fileName);

    // The filter offered for |fileName|: "*.pdf" for "report.final.pdf", empty (any type) without
    // an extension.
    static QString filterFor(const QString& fileName);

    // Test hook: replaces the save dialog. Returns the chosen path or an empty text (cancelled).
    using PathChooser = std::function<QString(const QString& suggestedName, const QString& filter)>;
    static void setPathChooserForTesting(PathChooser chooser);
};

}  // namespace app
