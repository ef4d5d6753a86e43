#pragma once

#include <QString>

namespace host {

// A record of the procedures and events of a run as they nest, so that a test can compare
// their order with the one the procedures define, e.g.
//   "cmdClose_Click(SaveRecord Form_Load(LoadRecord Subtract) frmSettings.Hide)".
// Whatever records takes a Trace pointer that is null in normal runs, and then records nothing.
class Trace {
public:
    // Records `name` for as long as it lives; what is recorded meanwhile nests inside it.
    class Call {
    public:
        Call(Trace *trace, const char *name) : m_trace(trace)
        {
            if (m_trace)
                m_trace->enter(QLatin1String(name));
        }
        Call(Trace *trace, const QString &name) : m_trace(trace)
        {
            if (m_trace)
                m_trace->enter(name);
        }
        ~Call()
        {
            if (m_trace)
                m_trace->leave();
        }
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

    private:
        Trace *m_trace;
    };

    QString text() const { return m_text; }
    void clear() { m_text.clear(); }

private:
    void enter(const QString &name)
    {
        if (!m_text.isEmpty() && !m_text.endsWith(QLatin1Char('(')))
            m_text += QLatin1Char(' ');
        m_text += name + QLatin1Char('(');
    }
    void leave()
    {
        if (m_text.endsWith(QLatin1Char('(')))
            m_text.chop(1);
        else
            m_text += QLatin1Char(')');
    }

    QString m_text;
};

} // namespace host
