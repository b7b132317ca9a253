#pragma once
// What the news reader tests stand in for the main window: its hidden menus (the pop-up
// menus asked for are recorded), and a reader opened as the main window opens it.
#include <QAction>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "BrowserHost.h"
#include "frmNewsReader.h"

class ReaderHost final : public IBrowserHost {
public:
    ReaderHost() {
        for (const char* n : {"mnu_news_subscribe", "mnu_news_unsubscribe", "idm_refresh",
                              "mnu_article_markread", "mnu_article_markunread"}) {
            auto* a = new QAction(QString::fromLatin1(n), &owner);
            items.insert(QString::fromLatin1(n), a);
        }
    }
    QAction* Item(const QString& name) override { return items.value(name); }
    void PopupMenu(const QString& menuName, const QString&) override { popups << menuName; }
    void ShowChildWindow(QWidget* w) override { w->show(); }

    // Loaded, shown and activated.
    static std::unique_ptr<frmNewsReader> OpenReader() {
        auto reader = std::make_unique<frmNewsReader>();
        reader->Form_Load();
        reader->show();
        reader->Form_Activate();
        return reader;
    }
    // Opened as above, with group's headers asked for as a double click on it does.
    static std::unique_ptr<frmNewsReader> OpenGroup(const QString& group) {
        auto reader = OpenReader();
        reader->list_groups->setText(group);
        reader->list_groups_DblClick();
        return reader;
    }

    QObject owner;
    QHash<QString, QAction*> items;
    QStringList popups;
};
