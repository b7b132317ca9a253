#pragma once
#include <QPointer>
#include <QWidget>

// What the three retrieval windows (web, news, search) have in common: a
// child window of the main window with one program-wide instance, which loads
// its run once when first shown, starts it on activation, unloads it once
// however it is closed, and goes away once its run has let go of it. Each
// window builds its own controls and wires them to its own run; it gives
// this base the run's side of load, activation and unload.
class RetrievalWindow : public QWidget {
    Q_OBJECT
public:
    ~RetrievalWindow() override;

    // Once: the window's position restored, then the run loaded.
    void Form_Load();
    // Until the window unloads: the run's activation (only its first does anything).
    void Form_Activate();
    // Once, whatever closes the window: its position saved, the program-wide
    // instance released (the next run gets a fresh window), the run unloaded.
    void Form_Unload();
    void button_help_Click();

    // Shown and its run not unloaded.
    bool IsOpen() const { return loaded_ && !unloaded_; }

protected:
    // `instance` is the window kind's program-wide instance; `helpContextId`
    // the help topic of its Help button.
    RetrievalWindow(QPointer<RetrievalWindow>& instance, int helpContextId, QWidget* parent);

    // The window kind's instance, made when needed.
    template <class Window> static Window* InstanceIn(QPointer<RetrievalWindow>& instance) {
        if (!instance) {
            instance = new Window();
        }
        return static_cast<Window*>(instance.data());
    }
    static bool IsLoadedIn(const QPointer<RetrievalWindow>& instance) {
        return instance && instance->IsOpen();
    }
    // Shows the window modeless, inside the main window's child-window area
    // when there is one.
    static void ShowInMainWindow(RetrievalWindow* window);

    virtual void LoadRun() = 0;
    virtual void ActivateRun() = 0;
    virtual void UnloadRun() = 0;
    // Esc pressed in the window; false when the window leaves the key alone.
    virtual bool EscapePressed() { return false; }

    // The run asks for its window to close.
    void CloseForm();
    // The run has unloaded and none of its routines is on the stack any more:
    // the window may go.
    void Release();

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<RetrievalWindow>& instance_;
    int helpContextId_ = 0;
    bool loaded_ = false;
    bool unloaded_ = false;
};
