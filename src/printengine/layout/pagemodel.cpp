/*
 * Holds a run's laid-out pages and keeps their memory under a byte budget. newPage() and finish()
 * count the bytes of the page they close, since it no longer grows, then let spillOver() write the
 * oldest finished pages to one temporary file. Each spilled page is written as a header, its raw
 * PlacedItem array and its UTF-16 arena, and is then dropped from memory; page() reads it back on
 * demand. Page values such as page numbers are stored without text and filled in when read. A
 * failed spill sets m_error, which stops further spilling and is reported by finish() and
 * failed().
 */
#include "printengine/layout/pagemodel.h"

#include <QDir>
#include <QMutexLocker>
#include <QTemporaryFile>

#include <cstring>

namespace qv::pe {

// Answers an empty string for None; PageNOfM on page 3 of 10 gives "Page 3 of 10".
QString pageValueText(PrintedValue::Page page, int number, int count)
{
    switch (page) {
    case PrintedValue::Page::PageNumber: return QString::number(number);
    case PrintedValue::Page::TotalPages: return QString::number(count);
    case PrintedValue::Page::PageNOfM: return QStringLiteral("Page %1 of %2").arg(number).arg(count);
    case PrintedValue::Page::None: break;
    }
    return {};
}

QString Page::text(const PlacedItem &item) const
{
    // Page values store no text, so the number and count come from this page, whose count
    // PageModel::page() sets when the page is read.
    if (item.page != PrintedValue::Page::None)
        return pageValueText(item.page, m_number, m_pageCount);
    return storedText(item).toString();
}

void Page::add(PlacedItem item, QStringView text)
{
    // Every text of a page shares one arena, appended in order: "Total" added first gets offset 0
    // and length 5, and the next text starts at 5.
    item.textOffset = quint32(m_arena.size());
    item.textLength = quint32(text.size());
    m_arena.append(text);
    m_items.push_back(item);
}

qint64 Page::bytes() const
{
    // Uses capacities rather than sizes, so room reserved by newPage() also counts against the
    // budget.
    return qint64(sizeof(Page)) + qint64(m_items.capacity() * sizeof(PlacedItem))
        + qint64(m_arena.capacity()) * qint64(sizeof(QChar));
}

namespace {

// A spilled page in the file: its number, the number of items and of UTF-16
// code units, then the items as they are in memory and the text arena.
struct SpillHeader
{
    // Written and read back with raw memory copies, so its layout in the file is its layout in
    // memory.
    qint32 number = 0;
    quint32 items = 0;
    quint32 textUnits = 0;
};

} // namespace

PageModel::PageModel(qint64 budgetBytes) : m_budget(budgetBytes) {}

PageModel::~PageModel() = default;

quint16 PageModel::fontIndex(const PageFont &font)
{
    // A linear search: fonts equal in face, size, bold and italic share one index.
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == font)
            return quint16(i);
    m_fonts.push_back(font);
    return quint16(m_fonts.size() - 1);
}

Page &PageModel::newPage()
{
    // The page being closed is counted only now, and only then can it be spilled; the new page is
    // not counted until the next newPage() or finish().
    if (m_current) {
        Slot &last = m_pages.back();
        last.bytes = m_current->bytes();
        m_bytesInMemory += last.bytes;
        spillOver();
    }
    Slot slot;
    slot.page = std::make_shared<Page>();
    // Numbers count from 1: the first page is numbered before it is pushed, so it gets 0 + 1.
    slot.page->m_number = int(m_pages.size()) + 1;
    // Pages of a report are alike: room for what the last one held saves
    // growing each page's arrays step by step.
    if (m_current) {
        slot.page->m_items.reserve(m_current->m_items.size());
        slot.page->m_arena.reserve(m_current->m_arena.size());
    }
    m_current = slot.page.get();
    m_pages.push_back(std::move(slot));
    return *m_current;
}

bool PageModel::finish(QString *error)
{
    // The m_finished guard keeps a second finish() from counting the last page's bytes twice.
    if (m_current && !m_finished) {
        m_finished = true;
        Slot &last = m_pages.back();
        last.bytes = m_current->bytes();
        m_bytesInMemory += last.bytes;
        spillOver();
        // The last page may have just been spilled, leaving its slot empty, so m_current is
        // cleared rather than left pointing at a page the model no longer holds.
        if (!last.page)
            m_current = nullptr;
    }
    m_finished = true;
    return !failed(error);
}

bool PageModel::failed(QString *error) const
{
    if (m_error.isEmpty())
        return false;
    if (error)
        *error = m_error;
    return true;
}

void PageModel::spillOver()
{
    // The page being filled stays; finished pages go oldest first.
    const int last = m_finished ? int(m_pages.size()) : int(m_pages.size()) - 1;
    // Stops once back under budget, or at the first failure, whose error also blocks every later
    // spill.
    while (m_bytesInMemory > m_budget && m_nextToSpill < last && m_error.isEmpty()) {
        if (!spill(m_pages[std::size_t(m_nextToSpill)]))
            return;
        ++m_nextToSpill;
    }
}

bool PageModel::spill(Slot &slot)
{
    // page() may read the file from another thread; the lock keeps its seek and read apart from
    // these writes.
    QMutexLocker lock(&m_fileMutex);
    if (!m_file) {
        // The file is made only when the first page has to spill.
        m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quorvel-pages-XXXXXX"));
        if (!m_file->open()) {
            m_error = QStringLiteral("cannot make a temporary file for the pages: %1").arg(m_file->errorString());
            return false;
        }
    }
    const Page &page = *slot.page;
    SpillHeader header;
    header.number = page.m_number;
    header.items = quint32(page.m_items.size());
    header.textUnits = quint32(page.m_arena.size());
    // Each record is appended at the file's end, and that offset is what page() seeks back to.
    const qint64 offset = m_file->size();
    const qint64 itemBytes = qint64(page.m_items.size() * sizeof(PlacedItem));
    const qint64 textBytes = qint64(page.m_arena.size()) * qint64(sizeof(QChar));
    bool ok = m_file->seek(offset);
    ok = ok && m_file->write(reinterpret_cast<const char *>(&header), sizeof header) == qint64(sizeof header);
    ok = ok && m_file->write(reinterpret_cast<const char *>(page.m_items.data()), itemBytes) == itemBytes;
    ok = ok && m_file->write(reinterpret_cast<const char *>(page.m_arena.constData()), textBytes) == textBytes;
    // On a failed write the slot is left as it was, so the page stays in memory.
    if (!ok) {
        m_error = QStringLiteral("cannot write the pages to %1: %2").arg(m_file->fileName(), m_file->errorString());
        return false;
    }
    slot.offset = offset;
    slot.size = qint64(sizeof header) + itemBytes + textBytes;
    // Takes back the bytes that newPage() or finish() added for this page.
    m_bytesInMemory -= slot.bytes;
    slot.bytes = 0;
    slot.page.reset();
    ++m_spilled;
    return true;
}

std::shared_ptr<const Page> PageModel::page(int index) const
{
    if (index < 0 || index >= int(m_pages.size()))
        return {};
    const Slot &slot = m_pages[std::size_t(index)];
    const int count = int(m_pages.size());
    QMutexLocker lock(&m_fileMutex);
    if (slot.page) {
        // The count is the number of pages so far, set on every read, so it is the report's final
        // count once the model is finished.
        slot.page->m_pageCount = count;
        return slot.page;
    }
    QByteArray data(slot.size, Qt::Uninitialized);
    if (!m_file || !m_file->seek(slot.offset) || m_file->read(data.data(), slot.size) != slot.size)
        return {};
    SpillHeader header;
    // The bytes are copied out rather than cast, since the buffer holds no alignment promise for
    // the header.
    std::memcpy(&header, data.constData(), sizeof header);
    auto page = std::make_shared<Page>();
    page->m_number = header.number;
    page->m_pageCount = count;
    const char *at = data.constData() + sizeof header;
    page->m_items.resize(header.items);
    std::memcpy(page->m_items.data(), at, header.items * sizeof(PlacedItem));
    at += header.items * sizeof(PlacedItem);
    page->m_arena = QString(reinterpret_cast<const QChar *>(at), qsizetype(header.textUnits));
    return page;
}

} // namespace qv::pe
