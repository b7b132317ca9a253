/*
 * Keeps one process-wide record of the registered windows and the run command, which callers reach
 * through plain functions; a lookup gives null until something has registered.
 */
#include "RetrievalComponents.h"

namespace RetrievalComponents {
namespace {
struct Registered {
    WebRetrieval* web = nullptr;
    NewsRetrieval* news = nullptr;
    SearchRetrieval* search = nullptr;
    std::function<void()> runProject;
};

// Built on the first call, so even a registration made during static initialisation finds it
// ready.
Registered& registered() {
    static Registered r;
    return r;
}
} // namespace

void RegisterWebRetrieval(WebRetrieval* component) {
    registered().web = component;
}

void RegisterNewsRetrieval(NewsRetrieval* component) {
    registered().news = component;
}

void RegisterSearchRetrieval(SearchRetrieval* component) {
    registered().search = component;
}

WebRetrieval* Web() {
    return registered().web;
}

NewsRetrieval* News() {
    return registered().news;
}

SearchRetrieval* Search() {
    return registered().search;
}

void SetRunProjectCommand(std::function<void()> command) {
    registered().runProject = std::move(command);
}

void RunProject() {
    // Calling an empty std::function throws, so without a command this does nothing.
    if (registered().runProject) {
        registered().runProject();
    }
}

} // namespace RetrievalComponents
