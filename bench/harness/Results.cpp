/*
 * Formats the rows as one Markdown table, then prints it and writes it to the results file.
 */
#include "harness/Results.h"

#include <QFile>

#include <cstdio>

namespace bench {

QString number(double value)
{
    // Fewer decimals for larger values: 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives
    // "1.23".
    return value >= 100 ? QString::number(value, 'f', 0) : QString::number(value, 'f', value >= 10 ? 1 : 2);
}

QString ratioCell(double ratio, const QString &limit)
{
    // Only a ratio above the limit is flagged, and an empty limit flags nothing: 1.07 against
    // "1.05" prints "1.07 **over**".
    const bool over = !limit.isEmpty() && ratio > limit.toDouble();
    return QString::number(ratio, 'f', 2) + (over ? QStringLiteral(" **over**") : QString());
}

QString table(const QList<Row> &rows)
{
    QString out = QStringLiteral("| figure | measured | real floor | real floor measured | ratio | plain floor | "
                                 "plain floor measured | ratio | goal | must not exceed |\n"
                                 "|---|---:|---|---:|---:|---|---:|---:|---:|---:|\n");
    for (const Row &row : rows) {
        if (!row.skipped.isEmpty()) {
            // A skipped row shows its reason and dashes in every measured cell, but keeps its goal
            // and limit.
            out += QStringLiteral("| %1 | not measured: %2 | — | — | — | — | — | — | %3 | %4 |\n")
                       .arg(row.figure, row.skipped, row.goal, row.limit);
            continue;
        }
        // The limit is checked against just one of the two ratios: the plain floor's where
        // goalOnPlain is set, the real floor's otherwise.
        const QString onReal = row.goalOnPlain ? QString() : row.limit;
        const QString onPlain = row.goalOnPlain ? row.limit : QString();
        const QString goal = row.goal.isEmpty() ? QStringLiteral("report")
                                                : row.goal + (row.goalOnPlain ? QStringLiteral(" (plain)") : QString());
        // arg takes at most nine strings at once, so the second call fills %10 and %11, the lowest
        // placeholders left; %3 repeats the unit in all three measured cells.
        out += QStringLiteral("| %1 | %2 %3 | %4 | %5 %3 | %6 | %7 | %8 %3 | %9 | %10 | %11 |\n")
                   .arg(row.figure, number(row.value), row.unit, row.real.what, number(row.real.value),
                        ratioCell(row.value / row.real.value, onReal), row.plain.what, number(row.plain.value),
                        ratioCell(row.value / row.plain.value, onPlain))
                   .arg(goal, row.limit.isEmpty() ? QStringLiteral("—") : row.limit);
    }
    return out;
}

void writeResults(const QString &result, const QString &resultsFile)
{
    std::printf("\n%s", qPrintable(result));
    if (resultsFile.isEmpty())
        return;
    QFile out(resultsFile);
    // The results file is replaced, not appended to; the table is printed to standard output
    // either way.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        qFatal("cannot write %s", qPrintable(resultsFile));
    out.write("Measured by `make bench` (bench/): medians of alternating rounds, "
              "each figure beside its floors from the same run.\n\n");
    out.write(result.toUtf8());
}

} // namespace bench
