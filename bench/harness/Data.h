#pragma once
// The directories, screenshots and settings files the rows measure.

#include <QString>

namespace bench {

constexpr int BigCount = 100000;
constexpr int StoredCount = 10000;
constexpr int HugeCount = 1000000;

struct Data {
    QString root; // this run's own, made by generate()
    // Made once in the data directory and kept for later runs, as making them takes longer
    // than measuring them: the directories of a million files (empty without a data
    // directory, and then their rows are left out), and where the start folders are kept
    // (this run's root without one).
    QString huge;
    QString hugeTitles;
    QString kept;

    QString big() const { return root + QStringLiteral("/big"); }
    QString bigTitles() const { return root + QStringLiteral("/big-titles"); }
    QString stored() const { return root + QStringLiteral("/roms"); }
    QString empty() const { return root + QStringLiteral("/empty"); }
    QString shots() const { return root + QStringLiteral("/shots"); }
    // Working directories, each with a settings file: one remembers the 10,000 ROMs, one the
    // same with a ROM whose screenshots are large, one the 100,000 files.
    QString work() const { return root + QStringLiteral("/work"); }
    QString workLarge() const { return root + QStringLiteral("/work-large"); }
    QString workBig() const { return root + QStringLiteral("/work-big"); }
};

// Makes the million-file directories in `dataDir` where they are missing, then this run's data
// in `root`, and hands it all to the disk.
Data generate(const QString &root, const QString &dataDir);

// A start folder of `count` files in `data.kept`, made once; every run writes its own settings
// file into it, naming that run's stored directory.
QString startFolder(const Data &data, int count);

} // namespace bench
