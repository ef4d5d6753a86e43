#pragma once
// The floors of a listing: the "*.gb" names of a directory, in order, listed by two programs
// that share no code with the launcher's.

#include <QString>

#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench::floors {

// Measures what a plain C program pays to list "*.gb" by name: one pass of readdir, a
// case-insensitive match of the suffix on the bytes, a strcasecmp sort.
std::vector<std::string> readdirStrcasecmpListing(const QString &path);

// Measures the least that listing "*.gb" by name costs on this machine, in pieces that can be
// timed one by one: the directory's entries read by getdents64 into one block of bytes, the
// suffix matched on those bytes, the matching names sorted by a plain radix sort of their
// case-folded bytes, eight at a time (where names agree in eight bytes the next eight settle
// them, and only names that fold alike are compared in full), and counted. No string is made.
// The order is case-folded ASCII, then the bytes.
class GetdentsRadixListing {
public:
    struct Name {
        quint64 key;
        quint32 offset; // of the name in the block
        quint32 length;
    };

    // All four pieces; returns the count.
    size_t list(const QString &path);

    void readBlock(const QString &path);
    void matchSuffix();
    void radixSort();
    size_t count() const { return m_names.size(); }

    const std::vector<Name> &names() const { return m_names; }
    std::string_view name(const Name &n) const { return {m_block.get() + n.offset, n.length}; }

private:
    void radixSortRun(Name *begin, Name *end, size_t depth, std::vector<Name> &scratch);

    std::unique_ptr<char, decltype(&std::free)> m_block{nullptr, &std::free};
    size_t m_used = 0;
    std::vector<Name> m_names;
};

} // namespace bench::floors
