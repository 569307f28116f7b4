// Test helper: what Qt's MIME database (as XDG_DATA_DIRS gives it) makes of
// each file, one line a file: its type by name and contents, then by its
// contents alone.
#include <QFile>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char *argv[])
{
    QMimeDatabase db;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QFile f(path);
        const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
        std::printf("%s %s\n", qPrintable(db.mimeTypeForFile(path).name()),
                    qPrintable(db.mimeTypeForData(head).name()));
    }
    return 0;
}
