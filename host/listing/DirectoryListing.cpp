#include "DirectoryListing.h"

#include <host/os/Platform.h>
#include <host/runtime/RuntimeError.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace host {

namespace {

struct DirectoryRead {
    QString path;
    DirectoryStamp stamp;
    std::chrono::steady_clock::time_point readAt;
    QStringList files;       // sorted by name
    QStringList directories; // sorted by name
};

int scopeDepth = 0;
std::optional<DirectoryRead> lastRead;

constexpr auto ReuseFor = std::chrono::seconds(1);

DirectoryRead readNow(const QString &path)
{
    DirectoryEntries entries;
    int number = 0;
    QString reason;
    if (path.isEmpty())
        throw RuntimeError(err::PathNotFound, QStringLiteral("Path not found: no directory was given"));
    const auto readAt = std::chrono::steady_clock::now();
    if (!readDirectory(path, &entries, &number, &reason))
        throw RuntimeError(number, QStringLiteral("Cannot read the directory \"%1\": %2").arg(path, reason));
    sortByName(entries.files);
    sortByName(entries.directories);
    return {path, entries.stamp, readAt, std::move(entries.files), std::move(entries.directories)};
}

bool stillValid(const DirectoryRead &read, const QString &path)
{
    if (read.path != path || std::chrono::steady_clock::now() - read.readAt > ReuseFor)
        return false;
    DirectoryStamp now;
    return stampDirectory(path, &now) && now.sameAs(read.stamp);
}

DirectoryRead contents(const QString &path)
{
    if (scopeDepth == 0)
        return readNow(path);
    if (lastRead && stillValid(*lastRead, path))
        return *lastRead;
    lastRead.reset(); // its names need not live on beside the new ones
    lastRead = readNow(path);
    return *lastRead;
}

// QString::endsWith without regard to case, with ASCII folded inline: the general comparison
// looks every character up in Unicode's tables, which is most of the cost of matching "*.gb"
// against a directory of ROMs.
bool endsWithFolded(const QString &name, const QString &suffix)
{
    const qsizetype length = suffix.size();
    if (name.size() < length)
        return false;
    const ushort *tail = name.utf16() + (name.size() - length);
    const ushort *wanted = suffix.utf16();
    for (qsizetype i = 0; i < length; ++i) {
        ushort a = tail[i];
        ushort b = wanted[i];
        if (a >= 0x80 || b >= 0x80)
            return name.endsWith(suffix, Qt::CaseInsensitive);
        if (a >= 'A' && a <= 'Z')
            a += 32;
        if (b >= 'A' && b <= 'Z')
            b += 32;
        if (a != b)
            return false;
    }
    return true;
}

bool isPlainSuffixPattern(const QString &pattern)
{
    return pattern.startsWith(QLatin1Char('*')) && pattern.size() > 1
        && !pattern.mid(1).contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?'))
        && !pattern.contains(QLatin1Char('['));
}

} // namespace

DirectoryReadScope::DirectoryReadScope()
{
    ++scopeDepth;
}

DirectoryReadScope::~DirectoryReadScope()
{
    if (--scopeDepth == 0)
        lastRead.reset();
}

NamePattern::NamePattern(const QString &pattern)
{
    for (const QString &part : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (p == QLatin1String("*") || p == QLatin1String("*.*"))
            m_all = true;
        else if (isPlainSuffixPattern(p))
            m_suffixes.append(p.mid(1));
        else
            m_wildcards.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                                  QRegularExpression::CaseInsensitiveOption));
    }
}

bool NamePattern::matches(const QString &name) const
{
    if (m_all)
        return true;
    for (const QString &suffix : m_suffixes)
        if (endsWithFolded(name, suffix))
            return true;
    for (const QRegularExpression &wildcard : m_wildcards)
        if (wildcard.match(name).hasMatch())
            return true;
    return false;
}

bool nameLess(const QString &a, const QString &b)
{
    // Folding is done a code point at a time, so a common ASCII start can be folded on the fly
    // and only what follows the first other character needs a folded copy. Nearly every name
    // is ASCII throughout, and a sort of 100,000 names then allocates nothing.
    const qsizetype common = std::min(a.size(), b.size());
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t ca = pa[i].unicode();
        const char16_t cb = pb[i].unicode();
        if (ca >= 0x80 || cb >= 0x80) {
            const QString restA = a.sliced(i).toCaseFolded();
            const QString restB = b.sliced(i).toCaseFolded();
            return restA != restB ? restA < restB : a < b;
        }
        if (ca == cb)
            continue;
        const char16_t fa = ca >= u'A' && ca <= u'Z' ? ca + 32 : ca;
        const char16_t fb = cb >= u'A' && cb <= u'Z' ? cb + 32 : cb;
        if (fa != fb)
            return fa < fb;
    }
    // Folding never makes a character vanish, so the longer name's folded form extends the
    // shorter one's and follows it.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

namespace {

// The first eight code units of the folded name, one byte each, in an integer that orders as
// nameLess does as far as it goes: a unit outside ASCII ends the key as 0x80, and a short name
// ends in zeros, which no name holds. Names with equal keys are then compared in full.
quint64 foldedKey(QStringView units)
{
    quint64 key = 0;
    int used = 0;
    while (used < 8 && used < units.size()) {
        char16_t unit = units[used++].unicode();
        if (unit >= 0x80) {
            key = key << 8 | 0x80;
            break;
        }
        if (unit >= u'A' && unit <= u'Z')
            unit += 32;
        key = key << 8 | unit;
    }
    return used == 0 ? 0 : key << (8 * (8 - used));
}

quint64 sortKey(const QString &name)
{
    const qsizetype start = std::min<qsizetype>(name.size(), 8);
    const ushort *units = name.utf16();
    for (qsizetype i = 0; i < start; ++i)
        if (units[i] >= 0x80)
            return foldedKey(name.toCaseFolded()); // rare: only such names pay for a copy
    return foldedKey(name);
}

} // namespace

void sortByName(QStringList &names)
{
    struct Keyed {
        quint64 key;
        qsizetype index;
    };
    const size_t count = size_t(names.size());
    std::vector<Keyed> keyed(count);
    for (size_t i = 0; i < count; ++i)
        keyed[i] = {sortKey(names.at(qsizetype(i))), qsizetype(i)};

    // A radix sort on the keys, a byte at a time from the last: a comparison sort spends most
    // of its time on branches it cannot predict. Bytes that every key shares cost one count.
    // All eight histograms are counted in one pass over the keys.
    std::array<std::array<size_t, 256>, 8> counts{};
    for (const Keyed &entry : keyed)
        for (int b = 0; b < 8; ++b)
            ++counts[b][(entry.key >> (8 * b)) & 0xFF];
    std::vector<Keyed> scratch(count);
    for (int b = 0; b < 8 && count > 1; ++b) {
        const int shift = 8 * b;
        if (counts[b][(keyed.front().key >> shift) & 0xFF] == count)
            continue;
        std::array<size_t, 256> start;
        size_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            start[v] = sum;
            sum += counts[b][v];
        }
        for (const Keyed &entry : keyed)
            scratch[start[(entry.key >> shift) & 0xFF]++] = entry;
        keyed.swap(scratch);
    }
    // Names whose keys agree are ordered in full.
    for (auto run = keyed.begin(); run != keyed.end();) {
        const auto end = std::find_if(run, keyed.end(), [&](const Keyed &e) { return e.key != run->key; });
        if (end - run > 1)
            std::sort(run, end, [&](const Keyed &a, const Keyed &b) {
                return nameLess(names.at(a.index), names.at(b.index));
            });
        run = end;
    }

    // Moves each name to its place by following the permutation's cycles, so that no second
    // list of a hundred thousand entries is needed beside the first.
    for (size_t i = 0; i < count; ++i) {
        if (size_t(keyed[i].index) == i)
            continue;
        QString carried = std::move(names[qsizetype(i)]);
        size_t at = i;
        for (;;) {
            const size_t from = size_t(keyed[at].index);
            keyed[at].index = qsizetype(at);
            if (from == i) {
                names[qsizetype(at)] = std::move(carried);
                break;
            }
            names[qsizetype(at)] = std::move(names[qsizetype(from)]);
            at = from;
        }
    }
}

QStringList listSubdirectories(const QString &path)
{
    return contents(path).directories;
}

QStringList listFiles(const QString &path, const QString &pattern)
{
    const NamePattern match(pattern);
    const DirectoryRead read = contents(path);
    if (match.matchesAll())
        return read.files; // shares the names with the read
    QStringList names;
    names.reserve(read.files.size());
    for (const QString &name : read.files)
        if (match.matches(name))
            names.append(name);
    return names;
}

} // namespace host
