#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cstdio>

#include "Catalogue.h"

// A program that ends with the catalogue still open, after it has kept a
// statement: the catalogue must be closed by the time the application object
// is gone, or the kept statement and its connection leak (the sanitizer
// build's leak check sees them). This needs its own main(), since the check
// comes after the application object of a Qt Test has gone.
int main(int argc, char* argv[]) {
    QTemporaryDir dir;
    {
        QCoreApplication app(argc, argv);
        QString error;
        if (!Catalogue::Create(dir.filePath(QStringLiteral("Wendrin.db")), &error)) {
            std::fprintf(stderr, "FAIL: cannot create a catalogue: %s\n", qPrintable(error));
            return 1;
        }
        QSqlQuery* kept = Catalogue::ExecCached(
            QStringLiteral("SELECT count(*) FROM Projects WHERE ProjectID = ?"), {1});
        if (!kept || !kept->next()) {
            std::fprintf(stderr, "FAIL: the kept statement did not run\n");
            return 1;
        }
        kept->finish();
    }
    // Close() forgets the catalogue's path; nothing else does.
    if (!Catalogue::Path().isEmpty() || QSqlDatabase::contains(Catalogue::ConnectionName())) {
        std::fprintf(stderr, "FAIL: the catalogue is still open after the application ended\n");
        return 1;
    }
    std::printf("PASS: the catalogue closed with the application\n");
    std::fflush(stdout);
    return 0;
}
