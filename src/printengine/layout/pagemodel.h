#pragma once

#include "printengine/job/printedsection.h"

#include <QMutex>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class QTemporaryFile;

namespace qv::pe {

//! A font of the page model's font table: what an item prints with.
struct PageFont
{
    QString face;
    double pointSize = 9;
    bool bold = false, italic = false;

    bool operator==(const PageFont &) const = default;
};

//! One object placed on a page: where, with which font, and its text (in the
//! page's text arena). Kept small and flat, so a page of a thousand items is
//! two allocations and writes to a file as it is.
struct PlacedItem
{
    enum Flag : quint8 {
        Numeric = 1,  //!< a number or currency (CSV and text align it right)
        Graph = 2,    //!< a graph's place: no text, `graph` says which
    };
    float x = 0, y = 0, width = 0, height = 0; //!< points from the page's top left
    quint32 textOffset = 0, textLength = 0;    //!< UTF-16 code units in the page's arena
    qint32 section = -1;                       //!< index in ReportDefinition::sections
    qint32 graph = -1;                         //!< Graph items: index in ReportDefinition::graphs
    quint16 font = 0;                          //!< index in PageModel::fonts()
    quint8 align = 0;                          //!< ReportObject::Align
    quint8 flags = 0;
    PrintedValue::Page page = PrintedValue::Page::None; //!< set: the text is the page's number or count
    quint8 reserved[3] = {};

    bool numeric() const { return flags & Numeric; }
    bool isGraph() const { return flags & Graph; }
};
static_assert(sizeof(PlacedItem) == 40, "PlacedItem is written to the spill file as it is");

//! One laid-out page: its items in placing order and the texts they print.
class Page
{
public:
    int number() const { return m_number; }       //!< from 1
    int pageCount() const { return m_pageCount; } //!< the report's pages when read from a finished model
    const std::vector<PlacedItem> &items() const { return m_items; }

    //! What \a item prints: its text, or for a page value the page's number,
    //! the page count or "Page N of M".
    QString text(const PlacedItem &item) const;
    //! The stored text of \a item (empty for page values and graphs).
    QStringView storedText(const PlacedItem &item) const
    {
        return QStringView(m_arena).mid(item.textOffset, item.textLength);
    }

    //! Adds \a item with \a text (its textOffset and textLength are set here).
    void add(PlacedItem item, QStringView text);
    //! Bytes this page holds in memory (what the model's budget counts).
    qint64 bytes() const;

private:
    friend class PageModel;
    int m_number = 0;
    int m_pageCount = 0;
    std::vector<PlacedItem> m_items;
    QString m_arena;
};

//! The pages of a run, device independent: items placed in points with
//! their fonts by index into one font table. Pages are kept in memory up to
//! a budget; beyond it finished pages are written to a temporary file and
//! read back when asked for, so the memory a model holds stays bounded
//! however many pages a report prints.
//!
//! Built on the run's thread; once finished, page() may be called from any
//! thread.
class PageModel
{
public:
    static constexpr qint64 defaultBudget = qint64(32) << 20;

    explicit PageModel(qint64 budgetBytes = defaultBudget);
    ~PageModel();
    PageModel(const PageModel &) = delete;
    PageModel &operator=(const PageModel &) = delete;

    //! The paper every page has, in points.
    void setPageSize(double width, double height) { m_width = width; m_height = height; }
    double pageWidth() const { return m_width; }
    double pageHeight() const { return m_height; }
    //! The left margin of every page, in points (text output counts columns from it).
    void setLeftMargin(double left) { m_left = left; }
    double leftMargin() const { return m_left; }

    //! The index of \a font in the font table, adding it when new.
    quint16 fontIndex(const PageFont &font);
    const std::vector<PageFont> &fonts() const { return m_fonts; }

    //! Starts a new page and answers it; the page before is finished (and may be spilled).
    Page &newPage();
    //! The page being filled (newPage() must have been called).
    Page &currentPage() { return *m_current; }
    //! Marks the last page finished: page counts are known from here on.
    //! False with \a error when the spill file fails.
    bool finish(QString *error = nullptr);
    //! False with \a error after a spill to the temporary file failed.
    bool failed(QString *error = nullptr) const;

    int pageCount() const { return int(m_pages.size()); }
    //! Page \a index (from 0), read back from the spill file when it was
    //! spilled; its page values answer with the page count known so far (the
    //! report's once finished). Null when it cannot be read.
    std::shared_ptr<const Page> page(int index) const;

    qint64 budget() const { return m_budget; }
    //! Bytes of pages held in memory now.
    qint64 bytesInMemory() const { return m_bytesInMemory; }
    //! Pages written to the spill file so far.
    int spilledPages() const { return m_spilled; }

private:
    struct Slot
    {
        std::shared_ptr<Page> page; //!< null while spilled
        qint64 offset = -1;         //!< in the spill file, -1 when never spilled
        qint64 size = 0;
        qint64 bytes = 0;           //!< counted in m_bytesInMemory while held
    };
    void spillOver();
    bool spill(Slot &slot);

    qint64 m_budget;
    qint64 m_bytesInMemory = 0;
    double m_width = 595, m_height = 842, m_left = 36;
    std::vector<PageFont> m_fonts;
    std::vector<Slot> m_pages;
    Page *m_current = nullptr;
    int m_spilled = 0;
    int m_nextToSpill = 0; //!< pages before it are spilled already
    bool m_finished = false;
    QString m_error;
    std::unique_ptr<QTemporaryFile> m_file;
    mutable QMutex m_fileMutex;
};

//! The text of a page value on page \a number of \a count.
QString pageValueText(PrintedValue::Page page, int number, int count);

} // namespace qv::pe
