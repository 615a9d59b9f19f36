/*
 * Renders a laid-out PageModel as plain text. writeText() fetches each page in turn, and
 * appendPage() groups the page's items into lines and places each item at a character column. The
 * text gathered in out is encoded as UTF-8 and written to a QSaveFile whenever it passes 1<<19
 * characters, and once more before the commit. TextWriter's constructor only builds the model and
 * the layout over it.
 */
#include "printengine/output/textwriter.h"

#include "printengine/output/writeerror.h"

#include "printengine/model/reportdefinition.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace qv::pe {

namespace {

//! Items whose tops are this close (points) print on one line.
constexpr float lineTolerance = 3;

// Sorts the items by top and then by x, cuts them into lines, and appends each line followed by
// LF.
void appendPage(QString &out, const Page &page, const TextExport &options, double left)
{
    std::vector<const PlacedItem *> items;
    items.reserve(page.items().size());
    for (const PlacedItem &item : page.items())
        if (!item.isGraph())
            items.push_back(&item);
    std::stable_sort(items.begin(), items.end(), [](const PlacedItem *a, const PlacedItem *b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    const double width = options.columnWidth > 0 ? options.columnWidth : 6;
    // Maps a point position to a character column counted from the left margin, never below 0. For
    // example, with x 84, left 24 and width 6: (84−24)/6 = column 10.
    const auto column = [&](double x) { return std::max(0, int(std::lround((x - left) / width))); };
    QString line;
    for (std::size_t i = 0; i < items.size();) {
        const float top = items[i]->y;
        std::size_t end = i;
        // A line is measured from the top of its first item, not from the previous item. Tops 0, 2
        // and 5 make 0 and 2 one line, and 5 starts the next line because 5−0 > 3.
        while (end < items.size() && items[end]->y - top <= lineTolerance)
            ++end;
        // The tops within a line may differ, so the line is put back into x order.
        std::stable_sort(items.begin() + qsizetype(i), items.begin() + qsizetype(end),
                         [](const PlacedItem *a, const PlacedItem *b) { return a->x < b->x; });
        line.resize(0);
        for (std::size_t k = i; k < end; ++k) {
            const PlacedItem &item = *items[k];
            QString text = page.text(item);
            text.replace(u'\r', u' ').replace(u'\n', u' ');
            if (text.isEmpty())
                continue;
            int start = column(item.x);
            const auto align = ReportObject::Align(item.align);
            // Right-aligned items, and numeric left-aligned ones, end at their right edge. For
            // example, "123" at x 84 with width 30 and left 24 ends at column 15 and starts at 12.
            if (item.width > 0 && (align == ReportObject::Align::Right || (item.numeric() && align == ReportObject::Align::Left)))
                start = column(item.x + item.width) - int(text.size());
            else if (item.width > 0 && align == ReportObject::Align::Center)
                start = column(item.x + item.width / 2) - int(text.size()) / 2;
            start = std::max(start, 0);
            // A field that would overlap the text already on the line moves to one space past its
            // end. With "abc" already placed, a start of 2 becomes 4.
            if (!line.isEmpty() && start <= line.size())
                start = int(line.size()) + 1;
            if (start > line.size())
                line.append(QString(start - line.size(), u' '));
            line.append(text);
        }
        out.append(line);
        out.append(u'\n');
        i = end;
    }
}

} // namespace

bool writeText(const PageModel &model, const TextExport &options, QString *error)
{
    QSaveFile file(options.path);
    file.setDirectWriteFallback(false);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(QFileInfo(options.path).absoluteFilePath()), why);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QString out;
    for (int p = 0; p < model.pageCount(); ++p) {
        const std::shared_ptr<const Page> page = model.page(p);
        if (!page)
            return fail(QStringLiteral("page %1 cannot be read back from the temporary file").arg(p + 1));
        // Each page after the first is preceded by a form feed or by 72 dashes and a newline.
        if (p > 0)
            out.append(options.formFeed ? QStringLiteral("\f") : QString(72, u'-') + u'\n');
        appendPage(out, *page, options, model.leftMargin());
        if (out.size() > (1 << 19)) {
            const QByteArray bytes = out.toUtf8();
            errno = 0;
            if (file.write(bytes) != bytes.size())
                return fail(writeFailure(file, errno));
            out.resize(0);
        }
    }
    const QByteArray bytes = out.toUtf8();
    errno = 0;
    // Short-circuiting means commit() runs only after a full write, and errno reflects whichever
    // of the two failed.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(writeFailure(file, errno));
    return true;
}

// m_model is declared before m_layout, so it is built before the layout is given a reference to
// it.
TextWriter::TextWriter(TextExport options, qint64 pageBudget)
    : m_options(std::move(options)), m_model(pageBudget), m_layout(m_model)
{
}

} // namespace qv::pe
