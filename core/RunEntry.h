#pragma once
#include <QObject>

// Counts how deep a retrieval run's own routines are on the stack, so that a
// run that has unloaded is released (and may be deleted) only once none of
// them is running any more: a close from inside an event or a wait of the run
// must not delete the objects that routine is still using. Each routine of the
// run holds one for as long as it runs.
//
// The run keeps the count in `EntryDepth_`, its unload in `Unloaded` and its
// release in `Released_`, and says it is released with `RunReleased()`, once.
// `BeforeRelease` is what the run does on its release before it says so.
struct NothingBeforeRelease {
    void operator()() const {}
};

template <class Run, class BeforeRelease = NothingBeforeRelease> class RunEntry {
public:
    explicit RunEntry(Run* run) : run_(run) { ++run_->EntryDepth_; }
    ~RunEntry() {
        if (--run_->EntryDepth_ == 0 && run_->Unloaded && !run_->Released_) {
            run_->Released_ = true;
            BeforeRelease{}();
            emit run_->RunReleased();
        }
    }
    RunEntry(const RunEntry&) = delete;
    RunEntry& operator=(const RunEntry&) = delete;

private:
    Run* run_;
};
