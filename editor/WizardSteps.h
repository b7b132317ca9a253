#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// The wizard's steps: which page each component (1 web, 2 news, 3 search)
// walks through, and the rule by which Next and Previous move between the
// pages of the checked components. Holds no widget, so the rule can be
// walked on its own.
class WizardSteps {
public:
    static constexpr int kComponents = 4; // 0 is never read
    static constexpr int kSearchOnly = 3; // the ProjectType of the search wizard

    // The state of the wizard buttons after a move, and the page reached.
    struct Move {
        int page = 0;
        bool nextEnabled = false;
        bool finishEnabled = false;
        bool previousEnabled = false;
    };

    // Sizes the table to pageCount pages, all False, and marks the steps of
    // each component for that project type.
    void LoadStepSequence(int projectType, int pageCount);

    int PageCount() const { return int(steps_.size()); }
    bool Step(int page, int component) const;
    // A page is a step when one of the checked components has it.
    // checked[c] for c = 1..3; checked[0] is not read.
    bool IsStep(int page, const std::array<bool, kComponents>& checked) const;

    // The nearest later (earlier) step from page `current`; nothing when
    // there is none or, for Next, when current is the last page.
    std::optional<Move> Next(int current, const std::array<bool, kComponents>& checked) const;
    std::optional<Move> Previous(int current, const std::array<bool, kComponents>& checked) const;

    // The help text of every page, 0 to 9.
    static QStringList InitWizardText();

private:
    std::vector<std::array<bool, kComponents>> steps_;
};
