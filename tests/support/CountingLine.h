#pragma once
#include <QString>

#include "DialOnDemand.h"

// Stands in for the dial-up line: counts the windows working over it and the
// dials asked for. A dial succeeds unless failure says why it did not.
class CountingLine final : public DialOnDemand::Service {
public:
    bool Gate(DialOnDemand::Attendance) override {
        ++dials;
        return failure.isEmpty();
    }
    int Connections() override { return count; }
    void SetConnections(int c) override { count = c; }
    QString LastError() override { return failure; }

    QString failure;
    int count = 0;
    int dials = 0;
};
