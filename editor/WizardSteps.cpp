/*
 * Keeps a table of which component stops at which page and answers moves from it. LoadStepSequence
 * has to run first; until then the table has no pages and every lookup is false. Next and Previous
 * scan away from the current page and ask IsStep at each one, which reads the table through Step.
 * The checked components are not stored but passed in with each call, so they may change between
 * two moves. The help texts are a fixed list apart from the table.
 */
#include "WizardSteps.h"

void WizardSteps::LoadStepSequence(int projectType, int pageCount) {
    // Replaces the whole table, so marks of an earlier project type do not linger. A negative
    // count gives an empty table.
    steps_.assign(std::max(0, pageCount), {false, false, false, false});
    auto mark = [this](int component, std::initializer_list<int> pages) {
        for (const int page : pages) {
            // Pages beyond a short table are dropped: with six pages, the list 0, 1, 3, 5, 8 marks
            // only 0, 1, 3 and 5.
            if (page < PageCount()) {
                steps_[page][component] = true;
            }
        }
    };
    // Page 6 is in no list, so no move stops there.
    if (projectType != kSearchOnly) {
        mark(1, {0, 1, 2, 7, 8});
        mark(2, {0, 1, 3, 4, 7, 8});
        mark(3, {0, 1, 3, 5, 8});
    } else {
        mark(3, {3, 5, 8});
    }
}

bool WizardSteps::Step(int page, int component) const {
    // Out of range counts as "not a step", which also covers a table not yet loaded.
    if (page < 0 || page >= PageCount() || component < 0 || component >= kComponents) {
        return false;
    }
    return steps_[page][component];
}

bool WizardSteps::IsStep(int page, const std::array<bool, kComponents>& checked) const {
    for (int c = 1; c < kComponents; ++c) {
        if (checked[c] && Step(page, c)) {
            return true;
        }
    }
    return false;
}

std::optional<WizardSteps::Move>
WizardSteps::Next(int current, const std::array<bool, kComponents>& checked) const {
    const int last = PageCount() - 1;
    // Also ends the call for an empty table, where last is -1.
    if (current >= last) {
        return std::nullopt;
    }
    for (int q = current + 1; q <= last; ++q) {
        if (IsStep(q, checked)) {
            // Finish and Next exclude each other. With nine pages and only news checked, Next from
            // 4 passes 5 and 6 and gives page 7 with Next on; from 7 it gives page 8 with Finish
            // on.
            return Move{q, q != last, q == last, true};
        }
    }
    return std::nullopt;
}

std::optional<WizardSteps::Move>
WizardSteps::Previous(int current, const std::array<bool, kComponents>& checked) const {
    // A current page past the end starts the scan at the last page; page 0 starts it at -1, so
    // nothing is found.
    for (int q = std::min(current, PageCount()) - 1; q >= 0; --q) {
        if (IsStep(q, checked)) {
            return Move{q, true, false, q != 0};
        }
    }
    return std::nullopt;
}

// The position in the list is the page number, so the order of the appends must match the pages.
QStringList WizardSteps::InitWizardText() {
    const QString br = QStringLiteral("\r\n");
    const QString para = br + br;
    QStringList text;
    text << br + br + QStringLiteral("Select the different components you want in this project.") +
                para +
                QStringLiteral(
                    "Spider Websites searches and retrieves files and webpages off a websites.") +
                para +
                QStringLiteral("Search Newsgroups searches and retrieves articles and binary files "
                               "off of newsgroups.") +
                para +
                QStringLiteral("Search the Web via Search Engines searches the most popular "
                               "search engines for keywords.");
    text << br + br + QStringLiteral("Enter a descriptive name for this project.") + para +
                QStringLiteral("This is the name that will appear in the projects window.");
    text << br + br + QStringLiteral("Add any websites you want to spider.") + para +
                QStringLiteral("You can specify how many levels \"deep\" to spider and whether or "
                               "not to refresh this website's content.");
    text << br + br + QStringLiteral("Add your search queries.") + para +
                QStringLiteral("Anything entered here will be sent to the search engine exactly as "
                               "you typed it.") +
                para +
                QStringLiteral("If you are adding a newsgroup or web retrieval component, then you "
                               "can enter search requests if you like.");
    text << br + br + QStringLiteral("Add any newsgroups you want to the project.") + para +
                QStringLiteral(
                    "You can choose from any of the news servers that have been setup.") +
                br +
                QStringLiteral(
                    "If you are going to be searching the newsgroup for keywords, select "
                    "where you want Wendrin to search. (ie, subject, from or article "
                    "body)") +
                para +
                QStringLiteral("(To add new news servers, select the Configuration item from the "
                               "View menu.)");
    text << br + br + QStringLiteral("Select the search engines you want to search.") + para +
                QStringLiteral("You can also limit the number of pages returned and select whether "
                               "or not to retrieve graphics.");
    // Holds place 6, which has no text of its own; without it the limits text would slip from 7 to
    // 6.
    text << br + br;
    text << br + br + QStringLiteral("Specify any limits on the project.") + para +
                QStringLiteral("With limits, you can keep restrict certain files from being "
                               "received and also limit how many files to retrieve.") +
                para +
                QStringLiteral("(See the Files tab under Project Properties for more options in "
                               "retrieving exactly the files you want.)");
    text << br + br + QStringLiteral("Your finished!");
    text << br + br;
    return text;
}
