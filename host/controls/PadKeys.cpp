#include "PadKeys.h"

#include <host/os/KeyRepeat.h>
#include <host/runtime/StorageWait.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QStyleHints>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// The stick points once pushed this far along an axis, and lets go below the second figure,
// so that a thumb resting near the edge of the dead zone does not press and release in turn.
constexpr double PointsAt = 0.5;
constexpr double LetsGoBelow = 0.4;
// How soon a delivery held back by a wait looks again.
constexpr int RetryMs = 10;
// Linux desktops keep their repeat delay to themselves; this is the usual one.
constexpr int DefaultRepeatDelayMs = 500;

bool isDirection(PadControl control)
{
    return control <= PadControl::StickRight;
}

bool repeats(PadControl control)
{
    return isDirection(control) || control == PadControl::L1 || control == PadControl::R1;
}

// How far the stick at (x, y) is pushed towards `direction`.
double along(PadControl direction, double x, double y)
{
    switch (direction) {
    case PadControl::StickUp: return -y;
    case PadControl::StickDown: return y;
    case PadControl::StickLeft: return -x;
    case PadControl::StickRight: return x;
    default: return 0;
    }
}

// The direction the stick at (x, y) points in from rest: the axis pushed further wins.
std::optional<PadControl> pointed(double x, double y)
{
    if (std::max(std::abs(x), std::abs(y)) < PointsAt)
        return std::nullopt;
    if (std::abs(y) >= std::abs(x))
        return y < 0 ? PadControl::StickUp : PadControl::StickDown;
    return x < 0 ? PadControl::StickLeft : PadControl::StickRight;
}

KeyRepeat repeatTiming()
{
    if (const std::optional<KeyRepeat> system = systemKeyRepeat())
        return *system;
    const int perSecond = std::max(1, QGuiApplication::styleHints()->keyboardAutoRepeatRate());
    return {DefaultRepeatDelayMs, std::max(1, 1000 / perSecond)};
}

// Where a key pressed now goes, as the window system sends it: to a widget that grabs the
// keyboard, to an open drop-down list, or to the focus of the active window; nowhere when no
// window of the launcher is active.
QWidget *keyReceiver()
{
    if (QWidget *grabber = QWidget::keyboardGrabber())
        return grabber;
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus : active;
}

void sendKey(QWidget *receiver, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             const QString &text, bool autoRepeat)
{
    QPointer<QWidget> target = receiver;
    if (type == QEvent::KeyPress) {
        // Before a press, as the window system's does: what a widget does on it (an open list
        // takes Enter and Escape here) happens first.
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, text, autoRepeat);
        override.ignore();
        QCoreApplication::sendEvent(target, &override);
        if (!target)
            return;
    }
    QKeyEvent event(type, key, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

PadKeys::PadKeys(StorageWaits &waits, QWidget *window, QAbstractButton *start, QAction *back, QObject *parent)
    : QObject(parent), m_waits(waits), m_window(window), m_start(start), m_back(back)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PadKeys::deliver);
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        m_repeat.setInterval(repeatTiming().intervalMs);
        if (m_repeating && !m_waits.inputHeldBack())
            queue(m_repeating->first, m_repeating->second, Step::Repeat);
    });
}

void PadKeys::control(int pad, PadControl which, bool down)
{
    Pad &state = m_pads[pad];
    if (down) {
        if (state.held.contains(which))
            return;
        const bool anotherWay = isDirection(which)
            && std::any_of(state.held.begin(), state.held.end(), isDirection);
        state.held.insert(which);
        if (anotherWay)
            state.muted.insert(which);
        else
            press(pad, which);
    } else {
        if (state.held.erase(which) == 0)
            return;
        if (state.muted.erase(which) == 0)
            release(pad, which);
    }
}

void PadKeys::stick(int pad, double x, double y)
{
    Pad &state = m_pads[pad];
    std::optional<PadControl> now = state.stick;
    if (now && along(*now, x, y) < LetsGoBelow)
        now.reset();
    if (!now)
        now = pointed(x, y);
    if (now == state.stick)
        return;
    const std::optional<PadControl> before = state.stick;
    state.stick = now;
    if (before)
        control(pad, *before, false);
    if (now)
        control(pad, *now, true);
}

void PadKeys::heldBefore(int pad, const std::set<PadControl> &held, double x, double y)
{
    if (m_repeating && m_repeating->first == pad)
        stopRepeat();
    Pad &state = m_pads[pad];
    state = Pad{held, held, pointed(x, y)};
    if (state.stick) {
        state.held.insert(*state.stick);
        state.muted.insert(*state.stick);
    }
}

void PadKeys::remove(int pad)
{
    if (m_repeating && m_repeating->first == pad)
        stopRepeat();
    std::erase_if(m_queue, [pad](const Delivery &delivery) { return delivery.pad == pad && delivery.step == Step::Repeat; });
    m_pads.erase(pad);
}

void PadKeys::stop()
{
    stopRepeat();
    m_queue.clear();
    m_keysDown.clear();
    m_retry.stop();
}

void PadKeys::press(int pad, PadControl which)
{
    // As on a keyboard, a press ends the repeat of the key pressed before it.
    stopRepeat();
    queue(pad, which, Step::Press);
    if (repeats(which)) {
        m_repeating = Source{pad, which};
        m_repeat.start(repeatTiming().delayMs);
    }
}

void PadKeys::release(int pad, PadControl which)
{
    if (m_repeating == Source{pad, which})
        stopRepeat();
    queue(pad, which, Step::Release);
}

void PadKeys::stopRepeat()
{
    m_repeating.reset();
    m_repeat.stop();
}

// Delivered from the event loop, never from inside the pad's own timers, so that a handler
// that opens a message box leaves the pad running for the box.
void PadKeys::queue(int pad, PadControl which, Step step)
{
    m_queue.push_back({pad, which, step});
    if (!m_deliveryPosted) {
        m_deliveryPosted = true;
        QMetaObject::invokeMethod(this, &PadKeys::deliver, Qt::QueuedConnection);
    }
}

void PadKeys::deliver()
{
    m_deliveryPosted = false;
    while (!m_queue.empty()) {
        // As the window system holds keys back while the window's thread waits for storage.
        if (m_waits.inputHeldBack()) {
            m_retry.start(RetryMs);
            return;
        }
        const Delivery next = m_queue.front();
        m_queue.pop_front();
        deliverOne(next);
    }
}

void PadKeys::deliverOne(const Delivery &delivery)
{
    const Source source{delivery.pad, delivery.control};
    if (delivery.control == PadControl::Start || delivery.control == PadControl::Back) {
        const bool inFront = m_window && QApplication::activeWindow() == m_window
            && !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
        if (delivery.step != Step::Press || !inFront)
            return;
        if (delivery.control == PadControl::Start && m_start)
            m_start->click();
        else if (delivery.control == PadControl::Back && m_back)
            m_back->trigger();
        return;
    }
    QWidget *receiver = keyReceiver();
    if (delivery.step == Step::Release) {
        const auto down = m_keysDown.find(source);
        if (down == m_keysDown.end())
            return;
        const Key key = down->second;
        m_keysDown.erase(down);
        if (receiver)
            sendKey(receiver, QEvent::KeyRelease, key.key, key.modifiers, key.text, false);
        return;
    }
    if (!receiver)
        return;
    if (delivery.step == Step::Repeat) {
        const auto down = m_keysDown.find(source);
        if (down != m_keysDown.end())
            sendKey(receiver, QEvent::KeyPress, down->second.key, down->second.modifiers,
                    down->second.text, true);
        return;
    }
    Key key{0, Qt::NoModifier, QString()};
    switch (delivery.control) {
    case PadControl::DpadUp:
    case PadControl::StickUp: key = {Qt::Key_Up, Qt::NoModifier, QString()}; break;
    case PadControl::DpadDown:
    case PadControl::StickDown: key = {Qt::Key_Down, Qt::NoModifier, QString()}; break;
    case PadControl::DpadLeft:
    case PadControl::StickLeft: key = {Qt::Key_Backtab, Qt::ShiftModifier, QString()}; break;
    case PadControl::DpadRight:
    case PadControl::StickRight: key = {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")}; break;
    case PadControl::L1: key = {Qt::Key_PageUp, Qt::NoModifier, QString()}; break;
    case PadControl::R1: key = {Qt::Key_PageDown, Qt::NoModifier, QString()}; break;
    case PadControl::B: key = {Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")}; break;
    case PadControl::A:
        // What presses the control in front of the player: Enter presses no button of the
        // launcher's windows, and on a drop-down list Space would type into the filter's text.
        if (!QApplication::activePopupWidget() && qobject_cast<QAbstractButton *>(receiver))
            key = {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
        else if (!QApplication::activePopupWidget() && qobject_cast<QComboBox *>(receiver))
            key = {Qt::Key_F4, Qt::NoModifier, QString()};
        else
            key = {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
        break;
    case PadControl::Start:
    case PadControl::Back: return;
    }
    m_keysDown[source] = key;
    sendKey(receiver, QEvent::KeyPress, key.key, key.modifiers, key.text, false);
}

} // namespace host
