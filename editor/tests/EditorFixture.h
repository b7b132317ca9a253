/*
 * Gives each test a fresh catalogue, no selected project, nothing staged and a Run Project command
 * that only records ids. A test adds rows with NewProjectRow, opens the editor with open() and,
 * after closing it, calls settle() so that the deferred delete has run before it looks. Value and
 * Run reach the database directly, past the editor. The destructor takes things down in order, the
 * editor first and the profile last.
 */
#pragma once
// A catalogue with projects as the new-project command makes them, and the
// stand-ins the editor reaches: the project removal and Run Project.
#include <QApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "Catalogue.h"
#include "NetProject.h"
#include "PROJ_PROPERTIES.h"
#include "RetrievalComponents.h"
#include "TempProfile.h"
#include "browser/tests/ProjectsFixture.h"

// The first column of the first row. A failed statement and an empty result both give an invalid
// value, which toInt() turns into 0.
inline QVariant Value(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q, sql, values) || !q.next()) {
        return {};
    }
    return q.value(0);
}

// The id of the inserted row, 0 when there is none to report, -1 on failure.
inline qint64 Run(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q, sql, values)) {
        return -1;
    }
    return q.lastInsertId().isValid() ? q.lastInsertId().toLongLong() : 0;
}

// A project with the defaults of a new one.
inline int NewProjectRow(const QString& title) {
    // Read once so that date and time belong together, even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    // Tests count on these defaults: the file limit is 1 and unchecked, the file size limit 500
    // and checked.
    return int(Run(
        QStringLiteral("INSERT INTO Projects (Title, LastUpdatedDate, LastUpdatedTime, StartDate, "
                       "StartTime, Status, WebElapsedTime, NewsElapsedTime, SearchElapsedTime, "
                       "Limit_Files, Limit_HTML, Limit_FileSize, Limit_TotalFiles, "
                       "Limit_Files_Checked, Limit_HTML_Checked, Limit_FileSize_Checked, "
                       "Limit_TotalFiles_Checked, Search_From_Checked, Search_Subject_Checked, "
                       "Search_Article_Checked) VALUES (?, ?, ?, ?, ?, 'New Project', 0, 0, 0, "
                       "1, 1, 500, 1, 0, 0, 1, 0, 0, 0, 0)"),
        {title, now.date().toString(Qt::ISODate), now.time().toString(Qt::ISODate),
         now.date().toString(Qt::ISODate), now.time().toString(Qt::ISODate)}));
}

inline void SelectProject(int projectId) {
    NetProject& s = CurrentProject();
    s.ProjectID = projectId;
    s.SourceType = s.SourceID = s.CatID = -1;
    s.NewsServerID = s.FolderType = s.SearchEngineView = 0;
}

struct EditorFixture {
    EditorFixture() {
        profile = std::make_unique<TempProfile>();
        QString error;
        ok = profile->openFreshCatalogue(&error);
        if (!ok) {
            qWarning() << error;
        }
        SelectProject(-1);
        PROJ_PROPERTIES::Staged() = {};
        // Reads the selection when the command runs, so runs shows which project was selected at
        // that moment. It captures this, hence the reset in the destructor.
        RetrievalComponents::SetRunProjectCommand([this] { runs << CurrentProject().ProjectID; });
    }
    ~EditorFixture() {
        // The editor goes while its catalogue is still open.
        delete PROJ_PROPERTIES::Loaded();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RetrievalComponents::SetRunProjectCommand({});
        // Override cursors stack up in the application and would reach the next test.
        while (QApplication::overrideCursor()) {
            QApplication::restoreOverrideCursor();
        }
        profile.reset();
    }
    // Opens the editor on the project as the new-project commands do.
    PROJ_PROPERTIES* open(int projectId, bool wizard, int projectType = 0,
                          const QString& tag = {}) {
        // Selection and staged values must be in place before ShowModeless.
        SelectProject(projectId);
        PROJ_PROPERTIES::Staged().Mode = wizard;
        PROJ_PROPERTIES::Staged().ProjectType = projectType;
        PROJ_PROPERTIES::Staged().Tag = tag;
        PROJ_PROPERTIES* editor = PROJ_PROPERTIES::ShowModeless();
        if (editor) {
            if (!QTest::qWaitForWindowExposed(editor)) {
                qWarning() << "editor not exposed";
            }
        }
        return editor;
    }
    // Lets the deferred deletes of an unloaded editor run.
    static void settle() {
        QCoreApplication::processEvents();
        // processEvents alone can leave deferred deletes waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<TempProfile> profile;
    bool ok = false;
    // The projects of the test that have no row any more.
    QList<int> deleted() const {
        QList<int> gone;
        // The highest id ever given out, so a deleted last project is found too: with ids 1 to 3
        // and row 2 removed, the result is {2}.
        const int last =
            Value(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'Projects'"))
                .toInt();
        for (int id = 1; id <= last; ++id) {
            if (Value(QStringLiteral("SELECT COUNT(*) FROM Projects WHERE ProjectID = ?"), {id})
                    .toInt() == 0) {
                gone << id;
            }
        }
        return gone;
    }
    QList<int> runs;
};
