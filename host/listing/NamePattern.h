#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace host {

// A file pattern such as "*.gb", matched without regard to case. "*.*" matches every name, as
// it does on Windows; several patterns may be given, divided by ";".
class NamePattern {
public:
    explicit NamePattern(const QString &pattern);
    bool matches(QStringView name) const;
    bool matchesAll() const { return m_all; }

private:
    struct Suffix {
        QString text;
        QString folded; // ASCII in lower case
    };
    QList<Suffix> m_suffixes; // "*.gb" and the like, matched without a regular expression
    QList<QRegularExpression> m_wildcards;
    bool m_all = false;
};

} // namespace host
