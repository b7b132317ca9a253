#pragma once
#include <QString>

// Dial on demand, as every place that starts network work sees it. The dial-up
// service itself (the "Dialing" window) sits in the shell and registers here
// at start-up, so the engines, the editor and the news reader reach it
// without depending on the shell.
namespace DialOnDemand {

// Whether a person is there to answer the dial-up window. An unattended
// caller (a scheduled run) never leaves the window waiting once the last
// redial has failed.
enum class Attendance { Attended, Unattended };

class Service {
public:
    virtual ~Service() = default;
    // Runs the gate with UseDialUp set: dials when no dial-up connection is
    // active. True when the work may go on.
    virtual bool Gate(Attendance attendance) = 0;
    // Number of open windows working over the line; setting it to 0 hangs up.
    virtual int Connections() = 0;
    virtual void SetConnections(int count) = 0;
    // The failure text of the last connection attempt ("" when none).
    virtual QString LastError() = 0;
};

// nullptr removes it. The caller keeps ownership.
void RegisterService(Service* service);
Service* RegisteredService();

// The gate: with UseDialUp off the work goes on at once and nothing is
// dialled. Otherwise the registered service decides; with none registered
// the line cannot be brought up and the work is abandoned.
bool DialOnDemandGate(Attendance attendance = Attendance::Attended);

// One window's share of the dial-up line. Take() adds one to the count while
// UseDialUp is set, at most once however often it is called; Release() gives
// back exactly what was taken (the destructor too). When the count falls to 0
// the line is hung up.
class LineUse {
public:
    LineUse() = default;
    ~LineUse();
    LineUse(const LineUse&) = delete;
    LineUse& operator=(const LineUse&) = delete;

    void Take();
    void Release();
    bool held() const { return held_; }

private:
    bool held_ = false;
};

} // namespace DialOnDemand
