/*
 * Converts small HTML to plain text in one pass from left to right. At a "<", the text up to the
 * next ">" goes to isLineBreakTag, which decides between a newline and nothing. At a "&", the name
 * up to the next ";" goes to entityText, whose null result means that the "&" is ordinary text.
 * The output is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
 */
#include "VyrRichText.h"

namespace {

// Counts the characters between "&" and ";". The highest code point, written "#x10FFFF" or
// "#1114111", needs 8 and so fits.
constexpr int kMaxEntityLength = 10;

/// The character of a character reference's name ("lt", "#60", "#x3C"); a null QString when
/// it is not one.
QString entityText(const QString& name)
{
    // Names are compared with their case, so "&LT;" stays as text.
    if (name == QLatin1String("lt"))   { return QStringLiteral("<"); }
    if (name == QLatin1String("gt"))   { return QStringLiteral(">"); }
    if (name == QLatin1String("amp"))  { return QStringLiteral("&"); }
    if (name == QLatin1String("quot")) { return QStringLiteral("\""); }
    if (name == QLatin1String("apos")) { return QStringLiteral("'"); }
    if (name == QLatin1String("nbsp")) { return QStringLiteral(" "); }
    if (name.startsWith(QLatin1Char('#')) && name.size() > 1) {
        bool ok = false;
        const uint code = (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'))
                              ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        // Zero, the surrogate range and values above 0x10FFFF fall through to the null result, as
        // does "#x", whose empty digits fail to parse.
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            // A code above 0xFFFF, such as "#x1F600", becomes two QChars.
            return QString::fromUcs4(&code, 1);
        }
    }
    return QString();
}

// Takes the text between the angle brackets: "br/" and "/p" give true, an opening "p" gives false,
// so a paragraph breaks once, at its end.
bool isLineBreakTag(const QString& tag)
{
    // The tag's name: up to the first space or slash after an optional leading slash.
    QString name = tag.trimmed().toLower();
    const bool closing = name.startsWith(QLatin1Char('/'));
    if (closing) {
        name.remove(0, 1);
    }
    int end = 0;
    while (end < name.size() && name.at(end).isLetterOrNumber()) {
        ++end;
    }
    name.truncate(end);
    if (name == QLatin1String("br")) {
        return true;
    }
    return closing && (name == QLatin1String("p") || name == QLatin1String("div") || name == QLatin1String("li"));
}

} // namespace

QString VyrRichText::toPlainText(const QString& richText)
{
    QString plain;
    // Enough for the whole result: no tag or reference yields more characters than it takes up.
    plain.reserve(richText.size());
    const int size = richText.size();
    int i = 0;
    while (i < size) {
        const QChar c = richText.at(i);
        if (c == QLatin1Char('<')) {
            const int end = richText.indexOf(QLatin1Char('>'), i + 1);
            if (end < 0) {
                // The rest is copied unread, so references after an unclosed "<" are not decoded.
                plain += richText.midRef(i);
                break;
            }
            if (isLineBreakTag(richText.mid(i + 1, end - i - 1))) {
                plain += QLatin1Char('\n');
            }
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('&')) {
            const int end = richText.indexOf(QLatin1Char(';'), i + 1);
            // The first test rejects both a missing ";" (end is -1) and the empty name of "&;".
            if (end > i + 1 && end - i - 1 <= kMaxEntityLength) {
                const QString text = entityText(richText.mid(i + 1, end - i - 1));
                if (!text.isNull()) {
                    plain += text;
                    i = end + 1;
                    continue;
                }
            }
        }
        plain += c;
        ++i;
    }
    // A paragraph's end at the very end adds no empty line.
    while (plain.endsWith(QLatin1Char('\n'))) {
        plain.chop(1);
    }
    return plain;
}
