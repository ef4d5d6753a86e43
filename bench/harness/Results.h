#pragma once
// The RESULTS table: a row is a figure beside its two floors, its goal and its bound.

#include <QList>
#include <QString>

namespace bench {

struct Floor {
    QString what;
    double value;
};

struct Row {
    QString figure;
    QString unit;
    double value;
    Floor real;
    Floor plain;
    QString goal; // a ratio to the real floor, or to the plain one where `goalOnPlain` says so
    QString limit;
    bool goalOnPlain = false;
    QString skipped = {}; // why the row was not measured
};

// A figure as the tables print it: three significant digits, or whole numbers from 100.
QString number(double value);
// A ratio, marked where it exceeds `limit` (none where empty).
QString ratioCell(double ratio, const QString &limit);

QString table(const QList<Row> &rows);

// Prints the tables, and writes them to `resultsFile` where one is named.
void writeResults(const QString &result, const QString &resultsFile);

} // namespace bench
