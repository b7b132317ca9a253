/*
 * Stores a window's size, position and state as settings and puts them back later. Each key is the
 * window's object name plus a suffix such as Height, so that name must be the same when saving and
 * loading. Measurements are kept in twips, 1440 to the inch, and converted with the window's own
 * dots per inch. Loading and saving both act on the widget that placementTarget picks. The
 * remaining functions close a form, look one up by caption and read a truth value from text.
 */
#include "FormPlacement.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include <cmath>

#include "ErrorReport.h"
#include "Settings.h"

namespace {

const QString kSection = QStringLiteral("Settings");

double dpiX(const QWidget* w) {
    if (w) {
        return w->logicalDpiX();
    }
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double dpiY(const QWidget* w) {
    if (w) {
        return w->logicalDpiY();
    }
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

// A child window of the MDI area is placed through the frame around it.
QWidget* placementTarget(QWidget* window) {
    // Closing, loading and saving a child must all reach this frame, since the inner widget's
    // position is relative to it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        return sub;
    }
    return window;
}

// Reads one placement value. Absent: the default. Present but not a number:
// reported, and false so that the property keeps its value.
bool readNumber(const QString& key, double defaultValue, double* out) {
    // When this returns false, out is left untouched, so the caller must not apply it.
    if (!Settings::HasSetting(kSection, key)) {
        *out = defaultValue;
        return true;
    }
    const QString text = Settings::GetSetting(kSection, key);
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    // toFloat accepts "nan" and "inf" as numbers, and neither can become a pixel count.
    if (!ok || !std::isfinite(value)) {
        ReportError(
            QStringLiteral("Type mismatch: the setting %1 holds \"%2\", which is not a number.")
                .arg(key, text));
        return false;
    }
    *out = value;
    return true;
}

void saveNumber(const QString& key, double twips) {
    Settings::SaveSetting(kSection, key, QString::number(std::lround(twips)));
}

} // namespace

// At 96 dots per inch a pixel is 15 twips, so 8000 twips give 533.33, rounded to 533 pixels.
int TwipsToPixelsX(double twips, const QWidget* window) {
    return int(std::lround(twips * dpiX(window) / 1440.0));
}

int TwipsToPixelsY(double twips, const QWidget* window) {
    return int(std::lround(twips * dpiY(window) / 1440.0));
}

// The result is not rounded here; saveNumber rounds it to whole twips. At 96 dots per inch 533
// pixels become 7995 twips, which load as 533 again.
double PixelsToTwipsX(int pixels, const QWidget* window) {
    return pixels * 1440.0 / dpiX(window);
}

double PixelsToTwipsY(int pixels, const QWidget* window) {
    return pixels * 1440.0 / dpiY(window);
}

// With positionOnly set, size and state stay as they are. Otherwise the size is applied before the
// state, so that a maximised window has normal bounds to return to.
void LoadFormPosition(QWidget* window, bool positionOnly) {
    if (!window) {
        return;
    }
    QWidget* target = placementTarget(window);
    const QString name = window->objectName();
    double value = 0;
    if (!positionOnly) {
        // The child-window area maximises a child shown while another one is
        // maximised. Sizing it then would only change its maximised frame, and
        // the stored state would bring back the size it had before it was laid
        // out, so it leaves that state first.
        if (!target->isWindow() && (target->windowState() & Qt::WindowMaximized)) {
            target->setWindowState(target->windowState() & ~Qt::WindowMaximized);
        }
        // Each value is read and applied on its own, so one unreadable setting does not stop the
        // others.
        if (readNumber(name + QStringLiteral("Height"), 5000, &value)) {
            target->resize(target->width(), TwipsToPixelsY(value, target));
        }
        if (readNumber(name + QStringLiteral("Width"), 8000, &value)) {
            target->resize(TwipsToPixelsX(value, target), target->height());
        }
        if (readNumber(name + QStringLiteral("WindowState"), 0, &value)) {
            const long state = std::lround(value);
            // Other state flags, such as full screen, are carried over; only minimised and
            // maximised are replaced.
            const Qt::WindowStates others =
                target->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
            switch (state) {
            case 0:
                target->setWindowState(others);
                break;
            case 1:
                target->setWindowState(others | Qt::WindowMinimized);
                break;
            case 2:
                target->setWindowState(others | Qt::WindowMaximized);
                break;
            default:
                ReportError(QStringLiteral("Invalid property value: the setting %1WindowState "
                                           "holds %2.")
                                .arg(name)
                                .arg(state));
                break;
            }
        }
    }
    // A maximised window cannot be moved.
    if (target->windowState() & Qt::WindowMaximized) {
        return;
    }
    // Starts from the current position, so if Left cannot be read, x stays put while Top is still
    // applied.
    QPoint pos = target->pos();
    if (readNumber(name + QStringLiteral("Left"), 0, &value)) {
        pos.setX(TwipsToPixelsX(value, target));
        target->move(pos);
    }
    if (readNumber(name + QStringLiteral("Top"), 0, &value)) {
        pos.setY(TwipsToPixelsY(value, target));
        target->move(pos);
    }
}

void SaveFormPosition(QWidget* window) {
    if (!window) {
        return;
    }
    QWidget* target = placementTarget(window);
    const QString name = window->objectName();
    // Nothing is written for a minimised window, so the values of an earlier save remain.
    if (target->windowState() & Qt::WindowMinimized) {
        return;
    }
    const bool maximised = target->windowState() & Qt::WindowMaximized;
    // Stored before the window is restored below, while the maximised state can still be seen.
    Settings::SaveSetting(kSection, name + QStringLiteral("WindowState"),
                          maximised ? QStringLiteral("2") : QStringLiteral("0"));
    QRect bounds(target->pos(), target->size());
    if (maximised) {
        // A top-level window knows its normal bounds at once; asking the
        // window manager to restore it first would only be answered later.
        if (target->isWindow() && target->normalGeometry().isValid()) {
            // normalGeometry leaves out the window frame while pos includes it, so the frame's
            // offset is taken off. With geometry at (8, 31), pos at (0, 0) and normal bounds at
            // (108, 131), the saved position is (100, 100).
            const QPoint frameOffset = target->geometry().topLeft() - target->pos();
            const QRect normal = target->normalGeometry();
            bounds = QRect(normal.topLeft() - frameOffset, normal.size());
        }
        target->setWindowState(target->windowState() & ~Qt::WindowMaximized);
        if (!target->isWindow()) {
            // A child has its normal bounds only once it is no longer maximised, so they are read
            // again here.
            bounds = QRect(target->pos(), target->size());
        }
    }
    saveNumber(name + QStringLiteral("Height"), PixelsToTwipsY(bounds.height(), target));
    saveNumber(name + QStringLiteral("Width"), PixelsToTwipsX(bounds.width(), target));
    saveNumber(name + QStringLiteral("Left"), PixelsToTwipsX(bounds.x(), target));
    saveNumber(name + QStringLiteral("Top"), PixelsToTwipsY(bounds.y(), target));
}

void DeleteFormLater(QWidget* window) {
    // Deleting the frame deletes the form inside it too; deleting only the form would leave an
    // empty frame in the area.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->deleteLater();
    } else {
        window->deleteLater();
    }
}

bool IsFormOpen(const QString& caption) {
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) {
        // Hidden forms count as well, because allWidgets lists them. A child form is not a window
        // itself, so it is recognised by its frame.
        const bool form = (w->isWindow() && w->windowType() != Qt::Popup &&
                           w->windowType() != Qt::ToolTip && w->windowType() != Qt::Desktop) ||
                          qobject_cast<QMdiSubWindow*>(w->parentWidget()) != nullptr;
        if (form && w->windowTitle() == caption) {
            return true;
        }
    }
    return false;
}

// Any non-zero number is true: "-1" gives true and "0.0" false. Empty or other text gives false
// with ok set to false; ok may be null.
bool ToTruthValue(const QString& text, bool* ok) {
    const QString t = text.trimmed();
    bool good = true;
    bool result = false;
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        result = true;
    } else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        result = false;
    } else {
        const double number = t.toDouble(&good);
        result = good && number != 0.0;
    }
    if (ok) {
        *ok = good;
    }
    return result;
}
