#pragma once

#include <QList>
#include <QString>

class QHttpMultiPart;
class QObject;

namespace app {

// A multipart/form-data body described by its fields and files; the files are read from disk while
// the request is sent, never loaded whole. A description can be turned into a body more than once,
// so a request that is sent again streams the files again.
class MultipartForm {
public:
    struct Field {
        QString name;
        QString value;
    };
    struct File {
        QString field;
        QString path;
        QString fileName;     // as the server sees it; may be non-ASCII
        QString contentType;  // guessed from the file name when empty
    };

    MultipartForm& addField(QString name, QString value);
    // |fileName| defaults to the file's own name.
    MultipartForm& addFile(QString field, QString path, QString fileName = {},
                           QString contentType = {});

    const QList<Field>& fields() const { return fields_; }
    const QList<File>& files() const { return files_; }

    // Opens the files and builds the body under |parent|; null with |error| set when a file cannot
    // be opened.
    QHttpMultiPart* build(QObject* parent, QString* error) const;

private:
    QList<Field> fields_;
    QList<File> files_;
};

}  // namespace app
