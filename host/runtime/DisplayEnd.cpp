#include "DisplayEnd.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace host {

namespace {

// Qt's message handler is a plain function for the whole process, so the watch it reaches is
// too.
std::atomic<DisplayEndWatch *> watching{nullptr}; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// How long a thread that learnt of the display's end holds back the end its plugin would make,
// for the window's thread to save: far longer than a save takes, and short enough that a
// window's thread that never comes back leaves the process to end after all.
constexpr unsigned long SaveWaitSeconds = 30;

} // namespace

bool saysDisplayEnded(const QString &message)
{
    for (const QString &words : DisplayEndMessages)
        if (message.startsWith(words))
            return true;
    return false;
}

DisplayEndWatch::DisplayEndWatch(std::function<void()> ended) : m_ended(std::move(ended))
{
    m_passedOn = qInstallMessageHandler(&DisplayEndWatch::noteMessage);
    watching.store(this);
}

DisplayEndWatch::~DisplayEndWatch()
{
    watching.store(nullptr);
    qInstallMessageHandler(m_passedOn);
}

void DisplayEndWatch::passOn(QtMsgType type, const QMessageLogContext &context, const QString &message) const
{
    if (m_passedOn) {
        m_passedOn(type, context, message);
        return;
    }
    std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

void DisplayEndWatch::noteMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DisplayEndWatch *watch = watching.load();
    if (!watch) {
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
        return;
    }
    watch->passOn(type, context, message);
    if (saysDisplayEnded(message) && QCoreApplication::instance())
        watch->displayEnded();
}

void DisplayEndWatch::displayEnded()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) {
        m_ended();
        return;
    }
    // The plugin's thread would end the process as soon as this returns: the window's thread
    // is asked to end it, and this one waits.
    if (!m_posted.exchange(true))
        QMetaObject::invokeMethod(
            app,
            [] {
                if (DisplayEndWatch *watch = watching.load())
                    watch->m_ended();
            },
            Qt::QueuedConnection);
    QThread::sleep(SaveWaitSeconds);
}

} // namespace host
