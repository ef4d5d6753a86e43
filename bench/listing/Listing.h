#pragma once
// Listing: choosing a directory until its names are shown, and where that time goes.

#include "harness/Launcher.h"
#include "harness/Results.h"

#include <QSize>

namespace bench {

// Choosing directories of 100,000 files, and of 1,000,000 where the data directory holds them.
QList<Row> choosingRows(Running &run);

// The real floor of a listing timed once; it must count `expected` names.
double timeRealListingFloor(const QString &path, size_t expected);

// The choice of a directory of 1,000,000 files taken apart, beside the real floor's pieces;
// empty without the million-file directories.
QString piecesSection(const Data &data, QSize viewSize);

} // namespace bench
