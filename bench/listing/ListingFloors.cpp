/*
 * Lists the "*.gb" regular files of a directory in two ways. readdirStrcasecmpListing copies each
 * match into a string and sorts the strings with strcasecmp. GetdentsRadixListing reads raw
 * getdents64 records into one malloc'd block; matchSuffix then records the offset and length of
 * each match, and radixSort orders those records by folded eight-byte keys. The pieces must run in
 * the order readBlock, matchSuffix, radixSort, since each reads what the one before wrote. The
 * views from name() point into the block that the next readBlock replaces.
 */
#include "listing/ListingFloors.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bench::floors {

std::vector<std::string> readdirStrcasecmpListing(const QString &path)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        qFatal("cannot read %s", qPrintable(path));
    while (const dirent *entry = ::readdir(dir)) {
        // The dot test skips "." and ".." as well as hidden names. Entries whose d_type is not
        // DT_REG, DT_UNKNOWN included, are skipped too.
        if (entry->d_name[0] == '.' || entry->d_type != DT_REG)
            continue;
        const size_t length = std::strlen(entry->d_name);
        if (length >= 3 && ::strcasecmp(entry->d_name + length - 3, ".gb") == 0)
            names.emplace_back(entry->d_name, length);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

size_t GetdentsRadixListing::list(const QString &path)
{
    readBlock(path);
    matchSuffix();
    radixSort();
    return count();
}

void GetdentsRadixListing::readBlock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        qFatal("cannot read %s", qPrintable(path));
    struct stat st;
    // The buffer starts at the directory's size plus 64 KiB, or at 1 MiB where fstat fails. For
    // example, an st_size of 4096 gives 69632 bytes.
    size_t capacity = ::fstat(fd, &st) == 0 ? size_t(st.st_size) + (1 << 16) : (1 << 20);
    char *block = static_cast<char *>(std::malloc(capacity));
    size_t used = 0;
    for (;;) {
        // Doubling whenever less than 64 KiB is free means every getdents64 call has at least 64
        // KiB of room.
        if (capacity - used < (1 << 16)) {
            capacity *= 2;
            block = static_cast<char *>(std::realloc(block, capacity));
        }
        if (!block)
            qFatal("out of memory reading %s", qPrintable(path));
        const long got = ::syscall(SYS_getdents64, fd, block + used, capacity - used);
        if (got < 0)
            qFatal("cannot read %s", qPrintable(path));
        // A return of 0 marks the end of the directory.
        if (got == 0)
            break;
        used += size_t(got);
    }
    ::close(fd);
    m_block.reset(block);
    m_used = used;
}

void GetdentsRadixListing::matchSuffix()
{
    const char *block = m_block.get();
    m_names.clear();
    // A guess of one name per 32 bytes of records.
    m_names.reserve(m_used / 32);
    for (size_t at = 0; at < m_used;) {
        // The records getdents64 writes are laid out as glibc's dirent64.
        const auto *entry = reinterpret_cast<const dirent64 *>(block + at);
        // The record length is added before the filter, so skipped records still move the walk on.
        at += entry->d_reclen;
        if (entry->d_name[0] == '.' || entry->d_type != DT_REG)
            continue;
        const size_t length = std::strlen(entry->d_name);
        const char *end = entry->d_name + length;
        // OR-ing with 0x20 maps only 'G' and 'g' to 'g', and only 'B' and 'b' to 'b'. The stored
        // offset is measured from the start of the block.
        if (length >= 3 && end[-3] == '.' && (end[-2] | 0x20) == 'g' && (end[-1] | 0x20) == 'b')
            m_names.push_back({0, quint32(entry->d_name - block), quint32(length)});
    }
}

namespace {

// Bytes `from` to `from` + 8 of a name, ASCII letters folded to lower case, as one key whose
// first byte is the most significant; a name that ends before them is padded with zeros.
quint64 foldedBytes(std::string_view name, size_t from)
{
    // For example, "Ab" from 0 builds 0x6162 over two bytes, then shifts it by 8 × (8 − 2) = 48
    // bits to 0x6162000000000000. A start past the end gives 0.
    quint64 key = 0;
    size_t i = from;
    for (const size_t end = std::min(name.size(), from + 8); i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z')
            c += 32;
        key = key << 8 | c;
    }
    return i == from ? 0 : key << (8 * (from + 8 - i));
}

} // namespace

void GetdentsRadixListing::radixSort()
{
    // Scratch is sized once for all the names. Every recursive run is a slice of them, so it fits
    // in the front of the scratch.
    std::vector<Name> scratch(m_names.size());
    radixSortRun(m_names.data(), m_names.data() + m_names.size(), 0, scratch);
}

void GetdentsRadixListing::radixSortRun(Name *begin, Name *end, size_t depth, std::vector<Name> &scratch)
{
    const size_t count = size_t(end - begin);
    for (Name *n = begin; n != end; ++n) {
        // Past the first key the names are visited all over the block: fetched ahead of use.
        if (depth > 0 && end - n > 8)
            __builtin_prefetch(m_block.get() + n[8].offset + depth * 8);
        n->key = foldedBytes(name(*n), depth * 8);
    }
    // Fewer than 256 names are sorted on the key directly, without counting passes.
    if (count < 256) {
        std::sort(begin, end, [](const Name &a, const Name &b) { return a.key < b.key; });
    } else {
        // One pass counts all eight bytes. Byte 0 is the least significant, so the passes go from
        // the key's last byte to its first, as a least-significant-digit sort needs.
        std::array<std::array<size_t, 256>, 8> counts{};
        for (const Name *n = begin; n != end; ++n)
            for (int b = 0; b < 8; ++b)
                ++counts[b][(n->key >> (8 * b)) & 0xFF];
        Name *from = begin;
        Name *to = scratch.data();
        for (int b = 0; b < 8; ++b) {
            // A byte on which all names agree has the first name's value counted count times, so
            // its pass would move nothing.
            if (counts[b][(begin->key >> (8 * b)) & 0xFF] == count)
                continue;
            std::array<size_t, 256> start;
            size_t sum = 0;
            for (int v = 0; v < 256; ++v) {
                start[v] = sum;
                sum += counts[b][v];
            }
            for (const Name *n = from; n != from + count; ++n)
                to[start[(n->key >> (8 * b)) & 0xFF]++] = *n;
            // The names move back and forth between the two arrays. After an odd number of passes
            // they sit in scratch and are copied back.
            std::swap(from, to);
        }
        if (from != begin)
            std::copy(from, from + count, begin);
    }
    for (Name *run = begin; run != end;) {
        Name *next = run + 1;
        while (next != end && next->key == run->key)
            ++next;
        if (next - run > 1) {
            // A low byte that is not zero means every name in the run still had bytes here, so the
            // next eight bytes decide. A zero low byte means the names ended and were padded, so
            // equal keys mean the names fold alike.
            if ((run->key & 0xFF) != 0)
                radixSortRun(run, next, depth + 1, scratch);
            else // the names fold alike: their own bytes decide
                std::sort(run, next, [&](const Name &a, const Name &b) { return name(a) < name(b); });
        }
        run = next;
    }
}

} // namespace bench::floors
