#pragma once
#include <QString>
#include <QTemporaryDir>

// A throw-away profile for one test: the data folder and the settings store
// both live in a temporary folder that is removed afterwards.
class TempProfile {
public:
    TempProfile();
    ~TempProfile();
    TempProfile(const TempProfile&) = delete;
    TempProfile& operator=(const TempProfile&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString dataFolder() const; // what AppFolder() returns
    QString configFolder() const;

    // Creates a fresh catalogue from the shipped schema and opens it.
    bool openFreshCatalogue(QString* error = nullptr);

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
};
