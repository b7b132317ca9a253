/*
 * Connects the main window's news commands to a single reader window. Show() builds the reader on
 * first use, loads it and puts it in the host's child area; the menu commands then reach it
 * through one guarded pointer, and do nothing while no reader is loaded. The reader ends its own
 * life by emitting UnloadRequested, which leads to Release(), so the next Show() starts with a new
 * window.
 */
#include "NewsReaderServices.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>

#include "BrowserHost.h"
#include "WindowServices.h"
#include "frmGroupRetrieval.h"
#include "frmNewsReader.h"
#include "frmUsenetViewer.h"

namespace {

QPointer<frmNewsReader>& Instance() {
    static QPointer<frmNewsReader> reader;
    return reader;
}

// The pointer is cleared at once but the window is deleted later, from the event loop, because
// this runs inside a signal the reader itself is still emitting. Deleting the surrounding frame
// takes the reader with it, so no empty frame stays behind.
void Release(frmNewsReader* reader) {
    if (Instance() == reader) {
        Instance().clear();
    }
    QWidget* frame = qobject_cast<QMdiSubWindow*>(reader->parentWidget());
    (frame ? frame : static_cast<QWidget*>(reader))->deleteLater();
}

class ReaderService final : public WindowServices::NewsReaderService {
public:
    void Show() override {
        frmNewsReader* reader = Instance();
        const bool created = !reader;
        if (created) {
            reader = new frmNewsReader;
            Instance() = reader;
            QObject::connect(reader, &frmNewsReader::UnloadRequested, reader,
                             [reader] { Release(reader); });
            // Find and Find Next live in the main window's popup menu, which is
            // shown only on a right click; their keys work where a window
            // holds the items.
            if (IBrowserHost* host = BrowserHost()) {
                // Adding the shared menu items to the reader makes their shortcuts work there; an
                // item the host doesn't have is skipped.
                for (const char* name : {"mnu_article_find", "mnu_article_findnext"}) {
                    if (QAction* item = host->Item(QLatin1String(name))) {
                        reader->addAction(item);
                    }
                }
            }
            reader->Form_Load();
        }
        // Without servers the reader stays loaded but isn't shown; Form_Activate() still runs
        // below.
        if (!reader->NoServers()) {
            ShowInHost(reader);
            if (auto* frame = qobject_cast<QMdiSubWindow*>(reader->parentWidget())) {
                frame->showMaximized();
            } else if (created) {
                // Outside a child area only a new window is maximized, so a later Show() keeps the
                // size the user gave it.
                reader->showMaximized();
            }
        }
        reader->Form_Activate();
    }
    void Unload() override {
        // Only asks the reader to close; the pointer is cleared when UnloadRequested arrives.
        if (frmNewsReader* reader = Instance()) {
            reader->Form_QueryUnload();
        }
    }
    void mnu_news_open_Click() override { call(&frmNewsReader::mnu_news_open_Click); }
    void mnu_news_subscribe_Click() override { call(&frmNewsReader::mnu_news_subscribe_Click); }
    void mnu_news_unsubscribe_Click() override { call(&frmNewsReader::mnu_news_unsubscribe_Click); }
    void mnu_news_read_Click() override { call(&frmNewsReader::mnu_news_read_Click); }
    void mnu_news_unread_Click() override { call(&frmNewsReader::mnu_news_unread_Click); }
    void idm_refresh_Click() override { call(&frmNewsReader::idm_refresh_Click); }
    void mnu_article_read_Click() override { call(&frmNewsReader::mnu_article_read_Click); }
    void mnu_article_markread_Click() override { call(&frmNewsReader::mnu_article_markread_Click); }
    void mnu_article_markunread_Click() override {
        call(&frmNewsReader::mnu_article_markunread_Click);
    }
    void mnu_article_find_Click() override { call(&frmNewsReader::mnu_article_find_Click); }
    void mnu_article_findnext_Click() override { call(&frmNewsReader::mnu_article_findnext_Click); }
    void mnu_article_selectall_Click() override {
        call(&frmNewsReader::mnu_article_selectall_Click);
    }
    void mnu_attach_open_Click() override { call(&frmNewsReader::mnu_attach_open_Click); }
    void mnu_attach_saveas_Click() override { call(&frmNewsReader::mnu_attach_saveas_Click); }
    void mnu_attach_delete_Click() override { call(&frmNewsReader::mnu_attach_delete_Click); }

private:
    // Takes a member function of the reader, so each command above needs no null check of its own.
    void call(void (frmNewsReader::*handler)()) {
        if (frmNewsReader* reader = Instance()) {
            (reader->*handler)();
        }
    }
};

} // namespace

void RegisterNewsReaderServices() {
    static ReaderService service;
    WindowServices::Services().newsReader = &service;
    RegisterArticleViewer();
    frmNewsReader::SetGroupListRetrieval(&RetrieveGroupList);
}

frmNewsReader* LoadedNewsReader() {
    return Instance();
}
