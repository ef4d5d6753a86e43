#pragma once

// Qt's display plugins end the process themselves, with status 1, when the connection to the
// display breaks (the X server or the Wayland compositor going away), and the only word that
// comes before is a log message. The launcher learns of the display's end by that message, so
// it depends on the words of one Qt release: tst_display_end checks them against the Qt it runs
// on, and says which release they were taken from when they no longer hold.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace host {

// The Qt release whose plugins' words are known here.
inline constexpr char DisplayEndQtRelease[] = "6.4";

// What the plugins write just before they end the process: the X11 plugin as it handles the
// display's events on the window's thread (and in Xlib's handler of a broken connection), the
// Wayland plugin on the thread that reads the compositor's events, or on the window's thread.
// No other word of the plugins comes before the end.
inline const QStringList DisplayEndMessages = {
    QStringLiteral("The X11 connection broke"),
    QStringLiteral("The Wayland connection broke"),
    QStringLiteral("The Wayland connection experienced a fatal error"),
};

bool saysDisplayEnded(const QString &message);

// While an object lives, the display's end calls `ended` on the window's thread, between two
// events or inside the plugin's handling of one, and the plugin's own end waits for it: `ended`
// is to end the process itself. Every message goes on to the handler that was there before.
// One object at a time: Qt's message handler is one for the whole process.
class DisplayEndWatch {
public:
    explicit DisplayEndWatch(std::function<void()> ended);
    ~DisplayEndWatch();
    DisplayEndWatch(const DisplayEndWatch &) = delete;
    DisplayEndWatch &operator=(const DisplayEndWatch &) = delete;

private:
    static void noteMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void passOn(QtMsgType type, const QMessageLogContext &context, const QString &message) const;
    void displayEnded();

    std::function<void()> m_ended;
    QtMessageHandler m_passedOn = nullptr;
    std::atomic<bool> m_posted{false}; // the window's thread has been asked to end
};

} // namespace host
