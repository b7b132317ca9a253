#pragma once
// Where the schedule dialogs' tests start: a fresh catalogue holding project
// 12, "Daily news", and a clock the test sets by hand. A test class derives
// from it and calls openCatalogue() in init() and closeCatalogue() in
// cleanup().
#include <QDateTime>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "Catalogue.h"
#include "ScheduleMaster.h"
#include "TempProfile.h"

class FakeClock final : public ScheduleClock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now;
};

class DailyNewsFixture {
protected:
    void openCatalogue() {
        profile_ = std::make_unique<TempProfile>();
        QString error;
        QVERIFY2(profile_->openFreshCatalogue(&error), qPrintable(error));
        QSqlQuery q;
        QVERIFY(Catalogue::Exec(q, "INSERT INTO Projects (ProjectID, Title) VALUES (12, ?)",
                                {QStringLiteral("Daily news")}));
    }
    void closeCatalogue() { profile_.reset(); }

    std::unique_ptr<TempProfile> profile_;
    FakeClock clock_;
};
