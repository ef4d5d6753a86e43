#include "NameOrder.h"

#include <host/os/Names.h>
#include <host/os/NameBlock.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace host {

namespace {

// A name's case-folded form. A byte that is no UTF-8 stands in a name as a lone surrogate,
// and QString::toCaseFolded turns such a unit into U+FFFD only once something before it has
// changed: "a\xFF" would keep its byte and "A\xFF" lose it, so that the order, taken from
// pieces of names, would not even be consistent. The pieces between such units are folded on
// their own, and the units stay as they are.
QString caseFolded(QStringView name)
{
    const QChar *units = name.constData();
    const qsizetype size = name.size();
    const auto lone = [&](qsizetype i) {
        return units[i].isHighSurrogate() ? i + 1 == size || !units[i + 1].isLowSurrogate()
                                          : units[i].isLowSurrogate() && (i == 0 || !units[i - 1].isHighSurrogate());
    };
    qsizetype i = 0;
    while (i < size && !lone(i))
        ++i;
    if (i == size)
        return name.toString().toCaseFolded();
    QString folded;
    folded.reserve(size);
    qsizetype piece = 0;
    for (i = 0; i < size; ++i) {
        if (!lone(i))
            continue;
        folded += QStringView(units + piece, i - piece).toString().toCaseFolded();
        folded += units[i];
        piece = i + 1;
    }
    folded += QStringView(units + piece, size - piece).toString().toCaseFolded();
    return folded;
}

} // namespace

bool nameLess(QStringView a, QStringView b)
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
            const QString restA = caseFolded(a.sliced(i));
            const QString restB = caseFolded(b.sliced(i));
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

// A name on its way to its place: `key` holds eight code units of its case-folded form, taken
// at the depth its run of equal beginnings has reached, one byte each, in an integer that
// orders as nameLess does as far as it goes. A unit outside ASCII ends the key as 0x80, and a
// name that ends within the eight units ends its key in zeros, which no name holds. Names are
// folded into a copy only where they hold a unit outside ASCII, and only once the sort reaches
// it: ASCII folds one unit to one unit, so the copy agrees with the name up to there.
// The entry points at the name's units itself, so that a key past the first costs one fetch
// from memory rather than two (the list's entry, then its units).
struct Keyed {
    quint64 key;
    const QChar *units; // the name's, or its folded copy's once it has one
    quint32 size;       // of `units`, with FoldedBit set when they are a folded copy
    quint32 index;      // where the name stands in the list or block it came from
};

constexpr quint32 FoldedBit = 0x80000000u;

inline void prefetch(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

class KeyMaker {
public:
    quint64 key(Keyed &entry, qsizetype depth)
    {
        const qsizetype from = depth * 8;
        const bool folded = entry.size & FoldedBit;
        quint64 key = 0;
        if (!chunk(entry.units, entry.size & ~FoldedBit, from, folded, &key)) {
            // Rare: only such names pay for a copy. A copy's units stay where they are however
            // the list of copies grows.
            m_copies.append(caseFolded(QStringView(entry.units, entry.size)));
            entry.units = m_copies.last().constData();
            entry.size = quint32(m_copies.last().size()) | FoldedBit;
            chunk(entry.units, entry.size & ~FoldedBit, from, true, &key);
        }
        return key;
    }

    static void prefetchUnits(const Keyed &entry, qsizetype depth) { prefetch(entry.units + depth * 8); }

    // A run whose keys agree and end within them has nothing further to be told apart by.
    static bool ends(quint64 key) { return (key & 0xFF) == 0 || (key & 0xFF) == 0x80; }

private:
    // The key of units[from, from + 8). A unit outside ASCII ends it as 0x80 in a folded copy;
    // in a name itself it means the name needs folding first, and false is returned.
    static bool chunk(const QChar *data, qsizetype size, qsizetype from, bool folded, quint64 *key)
    {
        const qsizetype end = std::min<qsizetype>(size, from + 8);
        quint64 bytes = 0;
        qsizetype i = from;
        for (; i < end; ++i) {
            char16_t unit = data[i].unicode();
            if (unit >= 0x80) {
                if (!folded)
                    return false;
                bytes = bytes << 8 | 0x80;
                ++i;
                break;
            }
            if (unit >= u'A' && unit <= u'Z')
                unit += 32;
            bytes = bytes << 8 | unit;
        }
        *key = i <= from ? 0 : bytes << (8 * (from + 8 - i));
        return true;
    }

    QList<QString> m_copies;
};

// Below this many names a comparison sort of the keys beats the radix sort's fixed cost.
constexpr ptrdiff_t RadixFrom = 256;

// A radix sort on the keys, a byte at a time from the first, in place: a comparison sort
// spends most of its time on branches it cannot predict, and a sort from the last byte needs a
// second array as large as the entries. A byte that every key of a range shares costs one
// count. Each byte's entries are swapped straight into their bucket, and each bucket is then
// sorted by the next byte.
void radixSort(Keyed *begin, Keyed *end, int byte = 7)
{
    for (; byte >= 0; --byte) {
        const size_t count = size_t(end - begin);
        if (ptrdiff_t(count) < RadixFrom) {
            std::sort(begin, end, [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
            return;
        }
        const int shift = 8 * byte;
        const auto digit = [shift](const Keyed &entry) { return (entry.key >> shift) & 0xFF; };
        std::array<size_t, 256> counts{};
        for (const Keyed *entry = begin; entry != end; ++entry)
            ++counts[digit(*entry)];
        if (counts[digit(*begin)] == count)
            continue;
        std::array<size_t, 256> next; // where the next entry of each bucket goes
        std::array<size_t, 256> ends;
        size_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            next[v] = sum;
            sum += counts[v];
            ends[v] = sum;
        }
        for (int v = 0; v < 256; ++v) {
            while (next[v] < ends[v]) {
                Keyed entry = begin[next[v]];
                for (quint64 d = digit(entry); d != quint64(v); d = digit(entry))
                    std::swap(entry, begin[next[d]++]);
                begin[next[v]++] = entry;
            }
        }
        if (byte > 0) {
            size_t from = 0;
            for (int v = 0; v < 256; ++v) {
                if (counts[v] > 1)
                    radixSort(begin + from, begin + from + counts[v], byte - 1);
                from += counts[v];
            }
        }
        return;
    }
}

// The name an entry's index stands for, as it is: entries of names that fold alike are ordered
// by the names themselves, not by their folded copies.
using NameAt = std::function<QStringView(quint32 index)>;

// Orders names whose first `depth` * 8 folded units agree: by the next eight, and each run
// that still agrees by the eight after those, so that names sharing long beginnings are told
// apart a key at a time instead of by comparisons of whole names. Only names that fold alike,
// or differ first outside ASCII, are compared in full.
void sortRun(Keyed *begin, Keyed *end, qsizetype depth, KeyMaker &keys, const NameAt &nameAt)
{
    // Past the first key the names are visited in the order of their keys, all over memory: the
    // string and then its characters are fetched a few names ahead of their use.
    constexpr ptrdiff_t ahead = 8;
    for (Keyed *entry = begin; entry != end; ++entry) {
        if (depth > 0 && end - entry > ahead)
            KeyMaker::prefetchUnits(entry[ahead], depth);
        entry->key = keys.key(*entry, depth);
    }
    radixSort(begin, end);
    for (Keyed *run = begin; run != end;) {
        Keyed *next = run + 1;
        while (next != end && next->key == run->key)
            ++next;
        if (next - run > 1) {
            if (KeyMaker::ends(run->key))
                std::sort(run, next, [&](const Keyed &a, const Keyed &b) {
                    return nameLess(nameAt(a.index), nameAt(b.index));
                });
            else
                sortRun(run, next, depth + 1, keys, nameAt);
        }
        run = next;
    }
}

void sortEntries(Keyed *entries, size_t count, const NameAt &nameAt)
{
    KeyMaker keys;
    sortRun(entries, entries + count, 0, keys, nameAt);
}

} // namespace

namespace {

// Puts `rows`, places of names that `nameAt` gives, in the order of those names.
void sortPlaces(QList<quint32> &rows, const NameAt &nameAt)
{
    const size_t count = size_t(rows.size());
    if (count < 2)
        return;
    // Rows are 32 bits, so only a name too long for an entry sorts by comparisons alone.
    std::unique_ptr<Keyed[]> keyed(new Keyed[count]);
    for (size_t i = 0; i < count; ++i) {
        const quint32 index = rows.at(qsizetype(i));
        const QStringView name = nameAt(index);
        if (size_t(name.size()) >= FoldedBit) {
            std::stable_sort(rows.begin(), rows.end(), [&](quint32 a, quint32 b) { return nameLess(nameAt(a), nameAt(b)); });
            return;
        }
        keyed[i] = {0, name.constData(), quint32(name.size()), index};
    }
    sortEntries(keyed.get(), count, nameAt);
    quint32 *row = rows.data();
    for (size_t i = 0; i < count; ++i)
        row[i] = keyed[i].index;
}

QList<quint32> allPlaces(qsizetype count)
{
    QList<quint32> rows(count);
    for (qsizetype row = 0; row < count; ++row)
        rows[row] = quint32(row);
    return rows;
}

} // namespace

void sortByName(QStringList &names)
{
    QList<quint32> rows = allPlaces(names.size());
    sortPlaces(rows, [&](quint32 index) { return QStringView(names.at(index)); });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const quint32 row : std::as_const(rows))
        sorted.append(std::move(names[row]));
    names = std::move(sorted);
}

void sortByName(const NameBlock &names, QList<quint32> &rows)
{
    sortPlaces(rows, [&](quint32 index) { return names.at(index); });
}

QList<quint32> placesByName(const NameBlock &names)
{
    QList<quint32> rows = allPlaces(names.size());
    sortByName(names, rows);
    return rows;
}

} // namespace host
