#pragma once

#include <QFuture>
#include <QStringList>

namespace app {

// The folders that hold what the client keeps for its user: its data and its caches, each the
// client's own from its top (<data>/<organisation>, <cache>/<organisation>), and the update's.
// An earlier version made them, and the files in them, with the umask's modes; a start narrows
// them to the user alone.
class OwnFolders {
public:
    // The tops of the client's own folders that exist or will; platform folders are not among them.
    static QStringList roots();

    // Where updates are downloaded and staged (UpdateEnvironment::tempFolder), when it is the
    // client's own; empty where it is not.
    static QString updateFolder();

    // Narrows the tops and the update folder at once, and everything below the tops on a pool
    // thread; the future ends with the walk.
    static QFuture<void> narrowLeftovers();
};

}  // namespace app
